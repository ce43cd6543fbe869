// Avatar initials and labels: words split at spaces only, horizontal space
// trimmed, user-perceived characters, full upper-case mapping.
#include <gtest/gtest.h>

#include "ui/AvatarText.hpp"

using zarid::AvatarText;

TEST(AvatarText, InitialsTable) {
    struct Case {
        QString name;
        QString initials;
    };
    const Case cases[] = {
        {"john smith", "JS"},
        {"  jane   de vries  ", "JD"},
        {"jane", "JA"},
        {"x", "X"},
        {"   ", "?"},
        {"", "?"},
        {"\t \u00a0", "?"},                     // tab and no-break space are horizontal space
        {"jane\tdoe", "JA"},                    // a tab is not a word separator
        {QStringLiteral("\u00dfen"), "SSE"},    // sharp s upper-cases to SS
        {QStringLiteral("e\u0301mile zola"), QStringLiteral("E\u0301Z")}, // a combining accent stays with its letter
        {QString::fromUtf8("\xF0\x9F\x93\xB7 cam"), QString::fromUtf8("\xF0\x9F\x93\xB7") + "C"},
        {"\nann", "\nA"},                       // line breaks are not trimmed
    };
    for (const Case& c : cases) EXPECT_EQ(AvatarText::initials(c.name), c.initials) << c.name.toStdString();
}

TEST(AvatarText, DefaultLabels) {
    EXPECT_EQ(AvatarText::defaultAccessibilityLabel(" jane doe "), "Avatar for jane doe");
    EXPECT_EQ(AvatarText::defaultAccessibilityLabel("    "), "Avatar");
    EXPECT_EQ(AvatarText::defaultAccessibilityLabel(""), "Avatar");
}
