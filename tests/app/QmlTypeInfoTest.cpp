// The type descriptions the build writes for each QML module (.qmltypes)
// are what the QML compiler reads to turn bindings into C++. A C++ type whose
// base class moc could not name in full (an unqualified base inside our
// namespace) is written without its base: the compiler then knows none of its
// inherited properties, and every binding on it runs through the JavaScript
// engine instead (and is compiled by the engine's JIT on the GUI thread).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The object types (reference semantics) of one .qmltypes file that name no
// base type.
QStringList objectTypesWithoutBase(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("unreadable: ") + file};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList missing;
    // Components are the entries indented by four spaces; their own fields
    // come before their first nested block.
    const QStringList components = text.split(QStringLiteral("\n    Component {"));
    static const QRegularExpression name(QStringLiteral("\\bname: \"([^\"]+)\""));
    static const QRegularExpression nestedBlock(QStringLiteral("\n        [A-Z][A-Za-z]* \\{"));
    for (qsizetype i = 1; i < components.size(); ++i) {
        QString head = components[i];
        const qsizetype nested = head.indexOf(nestedBlock);
        if (nested >= 0) head.truncate(nested);
        if (!head.contains(QStringLiteral("accessSemantics: \"reference\""))) continue;
        if (head.contains(QStringLiteral("prototype:"))) continue;
        const auto m = name.match(head);
        missing << (m.hasMatch() ? m.captured(1) : head.left(60));
    }
    return missing;
}

TEST(QmlTypeInfo, EveryObjectTypeOfOurModulesNamesItsBaseType) {
    QStringList files;
    QDirIterator it(QStringLiteral(ZARID_BUILD_SOURCES_DIR), {QStringLiteral("*.qmltypes")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    ASSERT_FALSE(files.isEmpty()) << "no .qmltypes under " << ZARID_BUILD_SOURCES_DIR;
    QStringList missing;
    for (const QString& file : files)
        for (const QString& type : objectTypesWithoutBase(file)) missing << type + QStringLiteral(" in ") + file;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
