/*
 * Tests the camera selector by feeding it a profile through a fixed source and a browsing scope
 * through setScope or a choose call, then reading the marks, the scope written, the pill and the
 * button title. Which ids the profile holds and in what order decides the rows and the primary
 * camera, and losing the last known camera sends the scope back to all brands. The table tests run
 * their cases on one shared model, so state carries over from one to the next. For that reason the
 * order of steps, and of profile before scope, matters.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "recipes/views/CameraSelectorModel.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using Scope = RecipeBrowsingScope;
using B = CameraBrand;

// The order of the ids matters, since the first one is the primary camera. Colours are keyed by
// camera id.
Profile withCameras(std::vector<std::string> cameras, std::map<std::string, std::string> colors = {}) {
    Profile p;
    p.cameras = std::move(cameras);
    p.cameraColors = std::move(colors);
    return p;
}

struct CameraSelectorFixture {
    CameraSelectorFixture() { test::ensureGuiApplication(); }
    void set(std::optional<Profile> p) { source.setProfile(std::move(p)); }
    // Gathers the marks from all three places where one can appear, in a fixed order: camera rows,
    // "All", then brand rows as name@index. Comparing the whole list also catches a second mark
    // that should not be there, for example a camera still marked under a brand scope.
    QStringList marks() const {
        QStringList out;
        for (const auto& v : model.cameraRows()) {
            const auto row = v.toMap();
            if (row["selected"].toBool()) out << row["id"].toString();
        }
        if (model.allSelected()) out << "All";
        for (const auto& v : model.brandRows()) {
            const auto row = v.toMap();
            if (row["selected"].toBool())
                out << row["name"].toString() + "@" + QString::number(row["currentModelIndex"].toInt());
        }
        return out;
    }
    // Declared before the model, which is built with its address. Members are destroyed in reverse
    // order, so the source outlives the model.
    FixedProfileSource source;
    CameraSelectorModel model{&source};
};

TEST(CameraSelectorModelTest, MarksPerScope) {
    CameraSelectorFixture f;
    f.set(withCameras({"fujifilm-x100v", "canon-eos-r5", "ricoh-gr-iv"}));
    struct Case {
        const char* name;
        Scope scope;
        QStringList marks;
    };
    // The number after @ is an index into the brand's model menu, where entry 0 is "All". A brand
    // without a model therefore gives 0 and the X100VI gives 3, while a Ricoh model under Fujifilm
    // is not in the menu and gives -1. The canon id is in the profile but unknown to the
    // catalogue, so its scope marks nothing, just like a known camera the profile lacks.
    const std::vector<Case> cases = {
        {"all", Scope::allBrands(), {"All"}},
        {"primary", Scope::primaryCamera(), {"fujifilm-x100v"}},
        {"camera with the first id", Scope::camera("fujifilm-x100v"), {"fujifilm-x100v"}},
        {"camera with a later id", Scope::camera("ricoh-gr-iv"), {"ricoh-gr-iv"}},
        {"camera not owned", Scope::camera("fujifilm-x-t5"), {}},
        {"unknown camera", Scope::camera("canon-eos-r5"), {}},
        {"brand", Scope::brand(B::ricoh), {"Ricoh@0"}},
        {"brand with model", Scope::brand(B::fujifilm, std::string("fujifilm-x100vi")), {"Fujifilm@3"}},
        {"brand with a model the menu lacks", Scope::brand(B::fujifilm, std::string("ricoh-gr-iv")), {"Fujifilm@-1"}},
    };
    for (const auto& c : cases) {
        f.model.setScope(c.scope);
        EXPECT_EQ(f.marks(), c.marks) << c.name;
    }
    // The unknown id gets no row; the others keep the profile's order.
    const auto rows = f.model.cameraRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["name"], "FUJIFILM X100V");
    EXPECT_EQ(rows[1].toMap()["name"], "RICOH GR IV");
    const auto fuji = f.model.brandRows()[0].toMap();
    // The 28 Fujifilm cameras plus the leading "All".
    EXPECT_EQ(fuji["models"].toStringList().size(), 29);
    EXPECT_EQ(fuji["models"].toStringList().first(), "All");
}

TEST(CameraSelectorModelTest, UnknownFirstCameraMarksNothingUnderPrimary) {
    CameraSelectorFixture f;
    f.set(withCameras({"canon-eos-r5", "fujifilm-x100v"}));
    f.model.setScope(Scope::primaryCamera());
    // Primary means the first id of the profile, not the first row shown. That id has no row here,
    // and the mark does not move on to the X100V.
    EXPECT_EQ(f.marks(), QStringList{});
    // A click on the only listed row is not the primary camera.
    f.model.chooseCamera("fujifilm-x100v");
    EXPECT_EQ(f.model.scope().scope(), Scope::camera("fujifilm-x100v"));
}

TEST(CameraSelectorModelTest, WhatClicksWrite) {
    CameraSelectorFixture f;
    f.set(withCameras({"fujifilm-x100v", "ricoh-gr-iv"}));
    QSignalSpy written(&f.model, &CameraSelectorModel::scopeWritten);
    struct Step {
        const char* name;
        std::function<void()> click;
        Scope expected;
    };
    // The steps build on each other. The menu step leaves Fujifilm with the X100V, which is entry
    // 2, so the click on the brand row that follows has a model to clear.
    const std::vector<Step> steps = {
        {"first camera", [&] { f.model.chooseCamera("fujifilm-x100v"); }, Scope::primaryCamera()},
        {"other camera", [&] { f.model.chooseCamera("ricoh-gr-iv"); }, Scope::camera("ricoh-gr-iv")},
        {"all", [&] { f.model.chooseAll(); }, Scope::allBrands()},
        {"model menu", [&] { f.model.chooseModel("fujifilm", 2); }, Scope::brand(B::fujifilm, std::string("fujifilm-x100v"))},
        {"marked brand row clears the model", [&] { f.model.chooseBrand("fujifilm"); }, Scope::brand(B::fujifilm)},
        {"menu All", [&] {
             // A model is picked first so that choosing entry 0 has something to clear. The check
             // after the step looks at the last scope written, which is the one from entry 0.
             f.model.chooseModel("ricoh", 1);
             f.model.chooseModel("ricoh", 0);
         },
         Scope::brand(B::ricoh)},
    };
    for (const auto& s : steps) {
        s.click();
        EXPECT_EQ(f.model.scope().scope(), s.expected) << s.name;
        // Stops the test here, because taking the last element of an empty spy is not allowed.
        ASSERT_FALSE(written.isEmpty());
        // The signal has to carry the same scope that the model now reports, since a listener may
        // use only the argument.
        EXPECT_EQ(written.last().at(0).value<BrowsingScopeValue>().scope(), s.expected) << s.name;
    }
    // Every choice is written, even one that changes nothing.
    const auto before = written.size();
    // The last step already left the scope at Ricoh without a model, so this click repeats it.
    f.model.chooseBrand("ricoh");
    EXPECT_EQ(written.size(), before + 1);
    // A brand text that is neither brand writes nothing.
    f.model.chooseBrand("leica");
    EXPECT_EQ(written.size(), before + 1);
}

TEST(CameraSelectorModelTest, AddButtonTitle) {
    CameraSelectorFixture f;
    struct Case {
        const char* name;
        std::optional<Profile> profile;
        QString title;
    };
    // Only ids the catalogue knows count as cameras. In the last case the unknown id comes first
    // and does not hide the known one behind it.
    const std::vector<Case> cases = {
        {"no profile", std::nullopt, "Add Camera"},
        {"no cameras", withCameras({}), "Add Camera"},
        {"only unknown ids", withCameras({"canon-eos-r5"}), "Add Camera"},
        {"one known camera", withCameras({"canon-eos-r5", "ricoh-gr-iii"}), "Edit cameras"},
    };
    for (const auto& c : cases) {
        f.set(c.profile);
        EXPECT_EQ(f.model.addButtonTitle(), c.title) << c.name;
        // hasCameras has to agree with the title, so the expected value is taken from the title
        // column.
        EXPECT_EQ(f.model.hasCameras(), c.title == "Edit cameras") << c.name;
    }
}

TEST(CameraSelectorModelTest, PillLabelAndPicture) {
    CameraSelectorFixture f;
    const Profile owner = withCameras({"fujifilm-x100v", "ricoh-gr-iv"}, {{"fujifilm-x100v", "silver"}});
    struct Case {
        const char* name;
        std::optional<Profile> profile;
        Scope scope;
        QString text;
        QString slug;
        QString color;
    };
    // The text is the brand and the model on two lines, "ALL" for no restriction, or a dash when
    // the scope leads to no camera. A picture may be borrowed: the X100VI uses the slug of the
    // X100V, while the X-Pro2 has none. The colour is black unless the profile stores one for that
    // camera.
    const std::vector<Case> cases = {
        {"all", owner, Scope::allBrands(), "ALL", "", "black"},
        {"primary with a stored colour", owner, Scope::primaryCamera(), "FUJIFILM\nX100V", "fujifilm-x100v", "silver"},
        {"camera without a stored colour", owner, Scope::camera("ricoh-gr-iv"), "RICOH\nGR IV", "ricoh-gr-iv", "black"},
        {"camera not owned, no profile", std::nullopt, Scope::camera("fujifilm-x100vi"), "FUJIFILM\nX100VI", "fujifilm-x100v",
         "black"},
        {"body without a picture", owner, Scope::camera("fujifilm-x-pro2"), "FUJIFILM\nX-Pro2", "", "black"},
        {"brand", owner, Scope::brand(B::ricoh), "RICOH\nALL", "", "black"},
        {"brand with the other brand's model", owner, Scope::brand(B::fujifilm, std::string("ricoh-gr-iv")), "—", "", "black"},
        {"unknown camera", owner, Scope::camera("canon-eos-r5"), "—", "", "black"},
        {"primary without cameras", withCameras({}), Scope::primaryCamera(), "—", "", "black"},
    };
    for (const auto& c : cases) {
        f.set(c.profile);
        // Set after the profile on purpose. Going from a profile with cameras to one without
        // resets the scope to all brands, so in the other order the cases without cameras would
        // lose the scope they are meant to test.
        f.model.setScope(c.scope);
        EXPECT_EQ(f.model.pillText(), c.text) << c.name;
        // Each text but the dash is trailing.
        EXPECT_EQ(f.model.pillTextTrailing(), c.text != "—") << c.name;
        EXPECT_EQ(f.model.pictureSlug(), c.slug) << c.name;
        EXPECT_EQ(f.model.pictureColor(), c.color) << c.name;
    }
    f.set(owner);
    f.model.setScope(Scope::primaryCamera());
    // Same brand and model as on the pill, but joined by a space instead of a line break.
    EXPECT_EQ(f.model.spokenName(), "FUJIFILM X100V");
}

TEST(CameraSelectorModelTest, FallsBackToAllBrandsWithoutCameras) {
    CameraSelectorFixture f; // no profile yet: the first computation is not a change
    f.model.setScope(Scope::primaryCamera());
    EXPECT_EQ(f.model.scope().scope(), Scope::primaryCamera());
    // The fallback needs a change from having cameras to having none, and an empty profile after
    // no profile is not one.
    f.set(withCameras({})); // still no cameras: no change
    EXPECT_EQ(f.model.scope().scope(), Scope::primaryCamera());

    // Here the missing cameras count as a state and need no change, so the primary scope set
    // earlier is now replaced.
    f.model.appeared(); // on screen without cameras
    EXPECT_EQ(f.model.scope().scope(), Scope::allBrands());

    f.model.chooseBrand("fujifilm"); // a brand chosen later stays
    EXPECT_EQ(f.model.scope().scope(), Scope::brand(B::fujifilm));

    f.set(withCameras({"fujifilm-x100v"})); // first camera added: unchanged
    EXPECT_EQ(f.model.scope().scope(), Scope::brand(B::fujifilm));
    f.model.chooseCamera("fujifilm-x100v");
    // Adding a second camera leaves the primary scope alone, because the first id stays the same.
    f.set(withCameras({"fujifilm-x100v", "ricoh-gr-iv"}));
    EXPECT_EQ(f.model.scope().scope(), Scope::primaryCamera());

    f.set(withCameras({})); // last camera removed
    EXPECT_EQ(f.model.scope().scope(), Scope::allBrands());

    f.model.chooseBrand("ricoh");
    f.set(withCameras({"ricoh-gr-iv"}));
    f.model.chooseModel("ricoh", 1);
    // The scope is a brand with a model at this point, so the fallback covers brand scopes as well
    // as camera scopes. A missing profile counts the same as one without cameras.
    f.set(std::nullopt); // signed out
    EXPECT_EQ(f.model.scope().scope(), Scope::allBrands());
}

TEST(CameraSelectorModelTest, FirstComputationWithCamerasThenRemovalFallsBack) {
    FixedProfileSource source;
    // The profile is in place before the model is built, so the model's first computation already
    // finds a camera. The removal below must then count as a change, although the model saw no
    // profile change before it.
    source.setProfile(withCameras({"ricoh-gr-iv"}));
    test::ensureGuiApplication();
    CameraSelectorModel model(&source);
    model.setScope(Scope::camera("ricoh-gr-iv"));
    EXPECT_EQ(model.scope().scope(), Scope::camera("ricoh-gr-iv"));
    source.setProfile(withCameras({}));
    EXPECT_EQ(model.scope().scope(), Scope::allBrands());
}

} // namespace
} // namespace zarid
