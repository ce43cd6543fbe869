#pragma once
#include <thread>
// The library's QML views over real view models: a library over a temporary
// folder, the gallery, sidebar and preview view models, a thumbnail cache
// with a counting decoder, and a window to show a view in.
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <functional>
#include <set>

#include "../ViewsFixture.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "library/services/ThumbnailDecoder.hpp"
#include "library/views/GalleryViewModel.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "library/views/LibraryViewsSetup.hpp"
#include "library/views/NavigatorViewModel.hpp"
#include "library/views/PreviewPanelViewModel.hpp"
#include "library/views/ThumbnailItem.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid::test {

// Qt Multimedia's GStreamer backend crashes without its plugins; the
// application picks FFmpeg the same way.
inline const bool kMediaBackendChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

class LibraryHarness : public UiHarness {
public:
    LibraryHarness() { test::setUpLibraryModules(engine()); }
    std::unique_ptr<QQuickItem> view(const QByteArray& body, const QVariantMap& properties = {}) {
        auto object = createFromText("import QtQuick\nimport Zarid.Ui\nimport Zarid.Library\n" + body, properties);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) return nullptr;
        object.release();
        return std::unique_ptr<QQuickItem>(item);
    }
};

class LibraryQmlFixture : public ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        ThumbnailCache::Options o;
        o.decoder = [this](const fs::path& f, ThumbnailTier tier, const std::atomic<bool>& cancelled) {
            if (decodeForReal) return decodeTier(f, tier, cancelled);
            while (holdDecodes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            {
                std::lock_guard lock(decodedMutex);
                decoded.insert(f.string());
            }
            ++decodes;
            if (!fakePicture.isNull()) return fakePicture;
            QImage image(tier == ThumbnailTier::Small ? 150 : 300, tier == ThumbnailTier::Small ? 100 : 200,
                         QImage::Format_RGB32);
            image.fill(QColor(30, 160, 90));
            return image;
        };
        o.followMemoryPressure = false;
        cache = std::make_unique<ThumbnailCache>(o);
        ThumbnailItem::setCache(cache.get());
        layout = std::make_unique<LibraryLayoutSettings>(settings.get());
        GalleryViewModel::Options g;
        g.cache = cache.get();
        GalleryItemActions::Options a;
        a.clickIntervalMs = 0;
        gallery = std::make_unique<GalleryViewModel>(*library, *layout, actions(a), g);
        navigator = std::make_unique<NavigatorViewModel>(*library, *sources, *folders, revealer);
        preview = std::make_unique<PreviewPanelViewModel>(*library, *operations);
    }
    void TearDown() override {
        root.reset();
        preview.reset();
        navigator.reset();
        gallery.reset();
        ThumbnailItem::setCache(nullptr);
        holdDecodes = false;
        if (cache) cache->waitUntilIdle();
        cache.reset();
        ViewsFixture::TearDown();
    }
    // Shows `body` (with the view models as properties) in a window of `size`.
    QQuickItem* show(const QByteArray& body, QSize size = {1000, 700}) {
        QVariantMap props{{"gallery", QVariant::fromValue(gallery.get())},
                          {"navigator", QVariant::fromValue(navigator.get())},
                          {"preview", QVariant::fromValue(preview.get())}};
        root = harness.view(body, props);
        if (!root) return nullptr;
        harness.render(root.get(), size);
        // Keys go to the active window only.
        root->window()->requestActivate();
        (void)QTest::qWaitForWindowActive(root->window());
        return root.get();
    }
    QQuickWindow* window() const { return root->window(); }
    QQuickItem* find(const char* name) const { return findItem(window()->contentItem(), name); }
    void click(QQuickItem* item, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window(), button, mods, centreOf(item));
    }
    // The sidebar's row of the folder named `name`, once it is drawn.
    QQuickItem* folderRow(const QString& name) const {
        QQuickItem* list = find("folderList");
        if (!list) return nullptr;
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            for (QQuickItem* child : item->childItems()) {
                if (child->property("name").toString() == name && child->property("depth").isValid()) return child;
                if (QQuickItem* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(list);
    }
    // Types the text into the window, one key at a time.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window(), *c);
    }
    QImage grab() {
        window()->update();
        QImage image;
        for (int i = 0; i < 3 && image.isNull(); ++i) image = window()->grabWindow();
        return image;
    }
    // A folder, opened, of one readable photo "IMG_0000.jpg" and, after it,
    // files that read as no picture: junk bytes, an empty file and a JPEG
    // cut short. The decoder turns real (each returns its file, in order).
    std::vector<fs::path> openBrokenPhotos() {
        const fs::path folder = mkdir("broken");
        writePhoto(folder / "IMG_0000.jpg", 60, 40);
        test::writeFile(folder / "IMG_0001.jpg", "this is no JPEG at all, only some text");
        test::writeFile(folder / "IMG_0002.jpg", "");
        const std::string whole = scan::jpegBytes(60, 40);
        test::writeFile(folder / "IMG_0003.jpg", whole.substr(0, whole.size() / 3));
        decodeForReal = true;
        sources->addSource(folder, true);
        sources->openFolder(folder);
        settle();
        return library->imageURLs();
    }
    // A library listing of n files (the paths need not exist for the
    // listing; the decoder never reads them).
    void listFakePhotos(int n) {
        const fs::path folder = mkdir("many");
        std::vector<fs::path> urls;
        for (int i = 0; i < n; ++i) {
            const fs::path f = folder / ("P" + std::to_string(100000 + i) + ".jpg");
            test::writeFile(f, "");
            urls.push_back(f);
        }
        library->setCurrentFolderURL(folder);
        library->setImageURLs(urls);
    }

    LibraryHarness harness;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<LibraryLayoutSettings> layout;
    std::unique_ptr<GalleryViewModel> gallery;
    std::unique_ptr<NavigatorViewModel> navigator;
    std::unique_ptr<PreviewPanelViewModel> preview;
    std::unique_ptr<QQuickItem> root;
    std::atomic<int> decodes{0};
    std::atomic<bool> decodeForReal{false};
    std::atomic<bool> holdDecodes{false}; // fake decodes wait while set
    QImage fakePicture;                    // when set before any decode starts, what fake decodes return
    std::mutex decodedMutex;
    std::set<std::string> decoded;
};

} // namespace zarid::test
