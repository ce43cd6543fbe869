// The session loads its working edit from the folder's store and saves it
// back by itself.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "editor/EditedFileWriter.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/FolderEditStore.hpp"
#include "editor/services/ImageDocument.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// A store of one folder (any folder until `folder` is set), keyed by name.
class FakeStore final : public FolderEditStore {
public:
    std::optional<PendingEdit> pendingEdit(const std::filesystem::path& photo) const override {
        ++reads;
        if (!holds(photo)) return std::nullopt;
        const auto found = edits.find(photo.filename().string());
        return found == edits.end() ? std::nullopt : std::optional<PendingEdit>(found->second);
    }
    bool setPendingEdit(const std::filesystem::path& photo, const std::optional<PendingEdit>& edit) override {
        if (!holds(photo)) return false;
        const std::string fileName = photo.filename().string();
        saves.push_back(fileName);
        if (edit) edits[fileName] = *edit;
        else edits.erase(fileName);
        return true;
    }
    bool holds(const std::filesystem::path& photo) const override {
        return folder.empty() || photo.parent_path() == folder;
    }
    std::filesystem::path folder;
    std::map<std::string, PendingEdit> edits;
    std::vector<std::string> saves;
    mutable int reads = 0;
};

bool waitFor(const std::function<bool()>& done) { return QmlHarness::waitFor(done, 10000); }

QUrl writeGrey(const TempDir& dir, const std::string& name, int w, int h) {
    EditedFileWriter::RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 128)};
    const auto bytes = *EditedFileWriter::encodeJPEG(img, 2);
    writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
}

struct StoreFixture {
    TempDir dir;
    bool app = (ensureGuiApplication(), true);
    ImageDocument document;
    EditorSession session;
    FakeStore store;
    std::vector<std::function<void()>> queued;
    bool userEdits = true;
    QUrl gateAsked;

    StoreFixture() { session.setDocument(&document); }
    void attach() {
        session.setEditStore(
            &store,
            [this](const QUrl& photo) {
                gateAsked = photo;
                return userEdits;
            },
            [this](std::function<void()> end) { queued.push_back(std::move(end)); });
    }
    void open(const QUrl& url) {
        document.load(url);
        ASSERT_TRUE(waitFor([&] { return document.hasImage() && !document.isLoading(); }));
        ASSERT_EQ(session.lastLoadedDocumentURL(), url);
    }
    void endLoad() {
        auto pending = std::move(queued);
        queued.clear();
        for (auto& f : pending) f();
    }
    void setExposure(double stops) {
        EditState e = session.editState();
        e.levels.exposure = stops;
        session.setEditState(e);
    }
};

} // namespace

TEST(EditorSessionStore, LoadsEachDecodedPhotoFromTheStore) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "a.jpg", 64, 48);
    const QUrl b = writeGrey(f.dir, "b.jpg", 40, 30);
    EditState stored = EditState::forPhoto(40, 30);
    stored.levels.exposure = 1.5;
    f.store.edits["b.jpg"] = PendingEdit::from(stored, Date::now());
    f.attach();
    EXPECT_EQ(f.store.reads, 0); // nothing decoded yet

    f.open(a);
    EXPECT_EQ(f.session.editState(), PendingEdit::forPhoto(64, 48, nullptr));
    EXPECT_TRUE(f.session.suppressAutoSave());
    f.endLoad();
    f.setExposure(0.5);
    EXPECT_EQ(f.session.undoHistory()->undoCount(), 0);

    f.open(b);
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 1.5);
    EXPECT_EQ(f.session.editState(), PendingEdit::forPhoto(40, 30, &f.store.edits.at("b.jpg")));
    EXPECT_EQ(f.session.undoHistory()->undoCount(), 0);
}

TEST(EditorSessionStore, SavesTheUserEditsForThePhotoItWasLoadedFor) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "a.jpg", 64, 48);
    f.attach();
    f.open(a);

    // The writes of the load are not the user's.
    f.setExposure(0.25);
    EXPECT_TRUE(f.store.saves.empty());
    f.endLoad();
    EXPECT_FALSE(f.session.suppressAutoSave());

    f.setExposure(0.75);
    ASSERT_EQ(f.store.saves, std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(f.gateAsked, a);
    ASSERT_TRUE(f.store.edits.count("a.jpg"));
    EXPECT_DOUBLE_EQ(f.store.edits.at("a.jpg").levels.exposure, 0.75);

    // A change outside the undoable edit is not saved.
    EditState e = f.session.editState();
    e.gridType = e.gridType == GridType::none ? GridType::thirds : GridType::none;
    f.session.setEditState(e);
    EXPECT_EQ(f.store.saves.size(), 1u);

    // Refused by the gate: not the user's edit.
    f.userEdits = false;
    f.setExposure(1.0);
    EXPECT_EQ(f.store.saves.size(), 1u);
    f.userEdits = true;

    // Back to no edit: the stored edit is removed.
    f.setExposure(0);
    EXPECT_EQ(f.store.saves.size(), 2u);
    EXPECT_FALSE(f.store.edits.count("a.jpg"));

    // Without a store the session saves nowhere, and loads nothing.
    f.session.setEditStore(nullptr);
    f.setExposure(2.0);
    EXPECT_EQ(f.store.saves.size(), 2u);
    EXPECT_TRUE(f.session.lastLoadedDocumentURL().isEmpty());
}

TEST(EditorSessionStore, ANewStoreLoadsTheOpenPhotoAgain) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "a.jpg", 64, 48);
    f.document.load(a); // no store yet: nothing is loaded
    ASSERT_TRUE(waitFor([&] { return f.document.hasImage() && !f.document.isLoading(); }));
    EXPECT_TRUE(f.session.lastLoadedDocumentURL().isEmpty());
    EXPECT_EQ(f.store.reads, 0);
    EditState stored = EditState::forPhoto(64, 48);
    stored.levels.contrast = 20;
    f.store.edits["a.jpg"] = PendingEdit::from(stored, Date::now());
    f.attach(); // the decoded photo is loaded at once
    EXPECT_EQ(f.store.reads, 1);
    EXPECT_EQ(f.session.lastLoadedDocumentURL(), a);
    EXPECT_DOUBLE_EQ(f.session.editState().levels.contrast, 20);

    // A rewritten file: its next decode loads again for the same URL.
    f.session.forgetLoadedDocument();
    f.document.load(a);
    ASSERT_TRUE(waitFor([&] { return f.document.hasImage() && !f.document.isLoading(); }));
    EXPECT_EQ(f.store.reads, 2);
}

// Another writer (Paste Edits) stores an edit for the open photo: the session
// takes it, with an empty history, so its next change builds on it.
TEST(EditorSessionStore, AnEditStoredByAnotherWriterReplacesTheWorkingEdit) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "a.jpg", 64, 48);
    f.attach();
    f.open(a);
    f.endLoad();
    f.session.recordUndoSnapshot();
    f.setExposure(0.72);
    ASSERT_DOUBLE_EQ(f.store.edits.at("a.jpg").levels.exposure, 0.72);

    // Its own write is not news.
    f.session.storedEditChanged();
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 0.72);
    EXPECT_EQ(f.session.undoHistory()->undoCount(), 1);

    EditState pasted = EditState::forPhoto(64, 48);
    pasted.levels.exposure = -1.1;
    f.store.edits["a.jpg"] = PendingEdit::from(pasted, Date::now());
    f.session.storedEditChanged();
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, -1.1);
    EXPECT_EQ(f.session.undoHistory()->undoCount(), 0);
    f.endLoad();
    EditState e = f.session.editState();
    e.levels.contrast = 10;
    f.session.setEditState(e);
    EXPECT_DOUBLE_EQ(f.store.edits.at("a.jpg").levels.exposure, -1.1);
    EXPECT_DOUBLE_EQ(f.store.edits.at("a.jpg").levels.contrast, 10);
}

// Closing the photo stores nothing afterwards and unloads the document; the
// same photo opened again is loaded from the store afresh.
TEST(EditorSessionStore, ClosingThePhotoLetsGoOfItAndItsEdit) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "a.jpg", 64, 48);
    f.attach();
    f.open(a);
    f.endLoad();
    f.setExposure(0.5);
    const auto saves = f.store.saves.size();

    f.session.closePhoto();
    EXPECT_FALSE(f.document.hasImage());
    EXPECT_TRUE(f.document.fileURL().isEmpty());
    EXPECT_TRUE(f.session.lastLoadedDocumentURL().isEmpty());
    EXPECT_EQ(f.session.undoHistory()->undoCount(), 0);
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 0);
    EXPECT_EQ(f.store.saves.size(), saves); // the reset of the working edit is not stored
    f.setExposure(2.0);
    EXPECT_EQ(f.store.saves.size(), saves);
    EXPECT_DOUBLE_EQ(f.store.edits.at("a.jpg").levels.exposure, 0.5);

    f.open(a);
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 0.5);
}

// A store that holds another folder neither gives nor takes the edit of a
// photo that shares a name with one of its photos.
TEST(EditorSessionStore, AnotherFoldersPhotoOfTheSameNameIsNeitherLoadedNorStored) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "DSCF0001.JPG", 64, 48);
    EditState theirs = EditState::forPhoto(64, 48);
    theirs.levels.exposure = 3;
    f.store.folder = f.dir.path() / "A";
    f.store.edits["DSCF0001.JPG"] = PendingEdit::from(theirs, Date::now());
    f.attach();
    f.open(a);
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 0);
    f.endLoad();
    f.setExposure(1);
    EXPECT_TRUE(f.store.saves.empty());
    EXPECT_DOUBLE_EQ(f.store.edits.at("DSCF0001.JPG").levels.exposure, 3);
}


// A photo that cannot be decoded: the panels stop showing the edit of the
// photo opened before it, and nothing is stored for either.
TEST(EditorSessionStore, AnUndecodablePhotoLetsGoOfTheEditBeforeIt) {
    StoreFixture f;
    const QUrl a = writeGrey(f.dir, "a.jpg", 64, 48);
    writeFile(f.dir / "broken.jpg", "not a JPEG at all");
    const QUrl broken = QUrl::fromLocalFile(QString::fromStdString((f.dir / "broken.jpg").string()));
    f.attach();
    f.open(a);
    f.endLoad();
    f.setExposure(0.5);
    const auto saves = f.store.saves.size();
    f.document.load(broken);
    ASSERT_TRUE(waitFor([&] { return f.document.loadFailed(); }));
    EXPECT_DOUBLE_EQ(f.session.editState().levels.exposure, 0);
    f.setExposure(1.5);
    EXPECT_EQ(f.store.saves.size(), saves);
    EXPECT_FALSE(f.store.edits.count("broken.jpg"));
    EXPECT_DOUBLE_EQ(f.store.edits.at("a.jpg").levels.exposure, 0.5);
}
