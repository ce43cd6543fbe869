// The desktop's title-bar double-click setting mapped to the window action.
#include "ui/TitlebarDoubleClickAction.hpp"

#include <gtest/gtest.h>

using namespace zarid;
using A = TitlebarDoubleClickAction;

TEST(TitlebarDoubleClick, DesktopSettingTable) {
    // The GNOME value is passed with its single quotes and a trailing newline, so the mapping has
    // to accept both; the next case has the quotes but no newline.
    EXPECT_EQ(TitlebarDoubleClick::fromGnome("'minimize'\n"), A::minimize);
    EXPECT_EQ(TitlebarDoubleClick::fromGnome("'none'"), A::none);
    EXPECT_EQ(TitlebarDoubleClick::fromGnome("'toggle-maximize'"), A::zoom);
    // A setting without a counterpart here, such as lower, and an empty string both map to zoom,
    // the same action as the fallback.
    EXPECT_EQ(TitlebarDoubleClick::fromGnome("'lower'"), A::zoom);
    EXPECT_EQ(TitlebarDoubleClick::fromGnome(""), A::zoom);
    EXPECT_EQ(TitlebarDoubleClick::fromKde("Minimize"), A::minimize);
    EXPECT_EQ(TitlebarDoubleClick::fromKde("Nothing"), A::none);
    EXPECT_EQ(TitlebarDoubleClick::fromKde("Maximize"), A::zoom);
    EXPECT_EQ(TitlebarDoubleClick::fromKde("Shade"), A::zoom);
    EXPECT_EQ(TitlebarDoubleClick::fallback(), A::zoom);
}
