/*
 * Tests the model behind the camera multi-select list by setting brand, search text, selection and
 * colours, then reading back the rows and tabs that a view would show. The rows and tabs are lists
 * of variant maps, so the helpers reduce them to names, one row or the ids of marked swatches
 * before comparing. Each test and each search case builds its own model, once a GUI application
 * exists. Fujifilm is the active brand until a test sets another, which the toggling and tab tests
 * rely on.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "recipes/views/CameraMultiSelectModel.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

QStringList names(const QVariantList& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.toMap()["name"].toString();
    return out;
}

// Looks only through the rows listed now, so a camera of the inactive brand or one filtered out by
// the search gives an empty map. Flags read from an empty map come out false and texts come out
// empty.
QVariantMap row(const CameraMultiSelectModel& m, const QString& id) {
    for (const auto& r : m.rows())
        if (r.toMap()["id"] == id) return r.toMap();
    return {};
}

// Returns a list rather than one id, so a comparison also catches two swatches marked at once, or
// none.
QStringList ringed(const QVariantMap& row) {
    QStringList out;
    for (const auto& s : row["swatches"].toList())
        if (s.toMap()["current"].toBool()) out << s.toMap()["id"].toString();
    return out;
}

TEST(CameraMultiSelectModelTest, SearchTable) {
    struct Case {
        const char* name;
        QString brand;
        QString search;
        QStringList listed; // empty: see count
        // Compared in every case, so a whole brand such as Fujifilm's 28 cameras can be checked
        // without spelling out the names.
        int count;
    };
    // Trimming takes spaces, tabs and no-break spaces off the ends but leaves a line break, so
    // "x1\n" matches nothing while "\tx1" with a no-break space finds the same three cameras as "
    // X1 ". Text that is empty after trimming filters nothing. Only the listed name is searched:
    // "fujifilm" finds no camera although the Fujifilm ids start with it.
    const std::vector<Case> cases = {
        {"spaces around", "fujifilm", " X1 ", {"X100F", "X100V", "X100VI"}, 3},
        {"tabs and no-break spaces trimmed", "fujifilm", "\tx1\u00A0", {"X100F", "X100V", "X100VI"}, 3},
        {"line break kept", "fujifilm", "x1\n", {}, 0},
        {"only spaces", "fujifilm", "   ", {}, 28},
        {"empty", "ricoh", "", {}, 7},
        {"case ignored", "ricoh", "hdf", {"GR III HDF", "GR IIIx HDF", "GR IV HDF"}, 3},
        {"ids and brands are not searched", "fujifilm", "fujifilm", {}, 0},
        {"no match", "ricoh", "X-T", {}, 0},
    };
    test::ensureGuiApplication();
    for (const auto& c : cases) {
        CameraMultiSelectModel m;
        m.setActiveBrand(c.brand);
        m.setSearchText(c.search);
        const auto listed = names(m.rows());
        EXPECT_EQ(listed.size(), c.count) << c.name;
        if (!c.listed.isEmpty()) {
            EXPECT_EQ(listed, c.listed) << c.name;
        }
        EXPECT_EQ(m.listHeight(), 172.0) << c.name; // the height stays, matches or not
    }
    EXPECT_EQ(CameraMultiSelectModel::listHeight(1), 32.0);
}

TEST(CameraMultiSelectModelTest, SwitchingBrandKeepsSearch) {
    test::ensureGuiApplication();
    CameraMultiSelectModel m;
    // The text is set while Fujifilm is still active, so it has to survive the switch to Ricoh and
    // filter that brand's rows. In lower case it still finds the three names with "IV" and leaves
    // out the GR III models.
    m.setSearchText("iv");
    m.setActiveBrand("ricoh");
    EXPECT_EQ(m.searchText(), "iv");
    EXPECT_EQ(names(m.rows()), (QStringList{"GR IV", "GR IV HDF", "GR IV Monochrome"}));
}

TEST(CameraMultiSelectModelTest, TogglingAndColours) {
    test::ensureGuiApplication();
    CameraMultiSelectModel m;
    QSignalSpy edited(&m, &CameraMultiSelectModel::edited);
    m.setSelected({"canon-eos-r5"}); // a host's id the catalogue lacks

    // Two options: black first, silver by its swatch, unpick, re-pick gives black again.
    m.toggle("fujifilm-x100v");
    EXPECT_EQ(m.selectedColors()["fujifilm-x100v"], "black");
    auto r = row(m, "fujifilm-x100v");
    EXPECT_TRUE(r["showsColors"].toBool());
    EXPECT_EQ(r["swatches"].toList().size(), 2);
    EXPECT_EQ(ringed(r), QStringList{"black"});
    m.setColor("fujifilm-x100v", "silver");
    EXPECT_EQ(m.selectedColors()["fujifilm-x100v"], "silver");
    EXPECT_EQ(ringed(row(m, "fujifilm-x100v")), QStringList{"silver"});
    m.toggle("fujifilm-x100v");
    EXPECT_FALSE(m.selected().contains("fujifilm-x100v"));
    EXPECT_FALSE(m.selectedColors().contains("fujifilm-x100v"));
    // The camera is still listed after the unpick; only its colour choice goes away, together with
    // the stored colour.
    EXPECT_FALSE(row(m, "fujifilm-x100v")["showsColors"].toBool());
    m.toggle("fujifilm-x100v");
    EXPECT_EQ(m.selectedColors()["fujifilm-x100v"], "black");

    // One option: stored, no swatches. No options: no entry.
    m.toggle("fujifilm-x-h2");
    EXPECT_EQ(m.selectedColors()["fujifilm-x-h2"], "black");
    EXPECT_FALSE(row(m, "fujifilm-x-h2")["showsColors"].toBool());
    m.toggle("fujifilm-x-pro2");
    EXPECT_TRUE(m.selected().contains("fujifilm-x-pro2"));
    EXPECT_FALSE(m.selectedColors().contains("fujifilm-x-pro2"));

    // Picking replaces a colour the host had stored.
    m.setSelectedColors({{"fujifilm-x-t5", "silver"}});
    m.toggle("fujifilm-x-t5");
    // The silver was stored while the camera was not picked, and the pick still starts from the
    // first option.
    EXPECT_EQ(m.selectedColors()["fujifilm-x-t5"], "black");

    // A foreign stored colour rings nothing.
    m.setSelectedColors({{"fujifilm-x-t5", "gold"}});
    EXPECT_EQ(ringed(row(m, "fujifilm-x-t5")), QStringList{});

    // The unknown id is never shown, counted or removed.
    EXPECT_TRUE(m.selected().contains("canon-eos-r5"));
    // Six toggles and one setColor make seven. setSelected and setSelectedColors, the host's own
    // writes, do not emit the signal.
    EXPECT_EQ(edited.size(), 7);
    EXPECT_TRUE(edited.last().at(0).toStringList().contains("canon-eos-r5"));
}

TEST(CameraMultiSelectModelTest, TabCountsAndLabels) {
    test::ensureGuiApplication();
    CameraMultiSelectModel m;
    m.setSelected({"ricoh-gr-iv", "fujifilm-x100v", "fujifilm-x-t5", "canon-eos-r5"});
    m.setSearchText("zzz"); // counts ignore the search
    const auto tabs = m.tabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].toMap()["count"], 28);
    EXPECT_TRUE(tabs[0].toMap()["active"].toBool());
    // The X100V and the X-T5 make the 2, and the GR IV makes the 1 of the other tab. The canon id
    // belongs to neither brand and is in neither number.
    EXPECT_EQ(tabs[0].toMap()["accessibilityLabel"], "Fujifilm cameras, 2 of 28 selected");
    EXPECT_EQ(tabs[1].toMap()["count"], 7);
    EXPECT_EQ(tabs[1].toMap()["accessibilityLabel"], "Ricoh cameras, 1 of 7 selected");
    // Cleared because row() sees only listed cameras, and "zzz" lists none.
    m.setSearchText("");
    EXPECT_EQ(row(m, "fujifilm-x100v")["accessibilityLabel"], "FUJIFILM X100V");
}

TEST(CameraMultiSelectModelTest, SwatchStops) {
    test::ensureGuiApplication();
    const QColor grey(0x48, 0x48, 0x48);
    // Without a colour pair both stops are the same grey, so the swatch is flat.
    EXPECT_EQ(CameraMultiSelectModel::swatchStops(std::nullopt), std::make_pair(grey, grey));
    const auto silver = CameraMultiSelectModel::swatchStops(CameraModel::swatchHex("silver"));
    EXPECT_EQ(silver.first.name(), "#f5f5f5");
    EXPECT_EQ(silver.second.name(), "#a8a8a8");
    // Each stop is parsed on its own: the unreadable first one becomes white while the second
    // keeps its value.
    const auto bad = CameraMultiSelectModel::swatchStops(std::make_pair(std::string("XYZXYZ"), std::string("#0D0D0D")));
    EXPECT_EQ(bad.first, QColor(Qt::white));
    EXPECT_EQ(bad.second.name(), "#0d0d0d");
    // An unknown colour id is named by its capitalised id.
    EXPECT_EQ(CameraModel::colorDisplayName("gold"), "Gold");
}

} // namespace
} // namespace zarid
