#pragma once
// A MainView over a real library on a temporary folder: settings in a
// throw-away file, the manual clock for the sidecar's delay, the queued end
// of a load and the toast, an in-memory clipboard and a recording analytics
// client.
#include <QJsonObject>
#include <QPromise>

#include <memory>

#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/LibraryFixture.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "mainwindow/MainView.hpp"
#include "mainwindow/MainViewServices.hpp"
#include "platform/FileClipboard.hpp"

namespace zarid::test {

class MainViewFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        session = std::make_unique<EditorSession>();
        session->setDocument(&document);
        session->setSettings(settings.get());
        layout = std::make_unique<LibraryLayoutSettings>(settings.get());
        photos = std::make_unique<PhotoOperations>(*sources);
    }
    void TearDown() override {
        view.reset();
        account.reset();
        LibraryFixture::TearDown();
    }

    MainView& make() {
        MainView::Services s =
            servicesOf({*library, document, *session, *layout, *settings, clipboard, *photos, clock});
        s.analytics = [this](const QString& event, const QJsonObject& properties) {
            events.emplace_back(event, properties);
        };
        s.uploadPhotos = uploadPhotos;
        if (renderer) s.batchOptions.renderer = renderer;
        s.templateState = templateState;
        s.thumbnails = thumbnails;
        s.readMetadata = readMetadata;
        s.sources = librarySources;
        // The account screens (their sheets hold the gate), fresh for each window.
        view.reset();
        account = std::make_unique<AccountViewModel>(accountServices);
        s.account = account.get();
        s.batchOptions.checkpoint = [this](BatchApplyRunner::Checkpoint point, const std::string& name) {
            if (checkpoint) checkpoint(point, name);
        };
        view = std::make_unique<MainView>(std::move(s));
        return *view;
    }

    // Copies samples into the folder under the given names and opens it.
    fs::path openFolderWith(const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path folder = mkdir("photos");
        for (const auto& [sample, name] : files) fs::copy_file(samplesDir() / sample, folder / name);
        sources->addSource(folder, false);
        sources->openFolder(folder);
        settle();
        return folder;
    }

    // Opens the photo at `index` in the editor and waits for its decode.
    void openInEditor(qint64 index) {
        view->openImage(index);
        ASSERT_TRUE(QmlHarness::waitFor([this] { return document.hasImage() && !document.isLoading(); }, 10000));
        ASSERT_EQ(session->lastLoadedDocumentURL(), document.fileURL());
    }
    void endLoad() { clock->advance(std::chrono::milliseconds(0)); }

    ImageDocument document;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<LibraryLayoutSettings> layout;
    std::unique_ptr<PhotoOperations> photos;
    platform::MemoryFileClipboard clipboard;
    std::vector<std::pair<QString, QJsonObject>> events;
    MainView::UploadPhotos uploadPhotos;
    std::function<void(BatchApplyRunner::Checkpoint, const std::string&)> checkpoint;
    BatchApplyRunner::Renderer renderer;
    TemplateState* templateState = nullptr;
    ThumbnailCache* thumbnails = nullptr;
    std::function<std::optional<ImageMetadata>(const fs::path&)> readMetadata;
    LibrarySources* librarySources = nullptr; // the folder actions fail without
    AccountViewModel::Services accountServices; // none unless a test sets them before make()
    std::unique_ptr<AccountViewModel> account;
    std::unique_ptr<MainView> view;
};

} // namespace zarid::test
