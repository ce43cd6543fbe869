/*
 * Base for the service tests, which act on a real PhotoLibrary and LibrarySources whose outside
 * contacts are replaced by scripted callbacks. SetUp builds the settings, then the library, then
 * the sources that refer to both. A test starts work through sources, may hold it with gateOpen,
 * and calls settle to run the event loop until the results have been applied. TearDown opens the
 * gate first, so that no reader is still held when it waits.
 */
#pragma once
// A PhotoLibrary with its LibrarySources over a temporary folder: settings in
// a throw-away file, a manual debounce clock, a scriptable Trash, a gate that
// holds the scan's ratio walk, and a wait for background work.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <set>

#include "core/Log.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::test {

namespace fs = std::filesystem;

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        // The settings lie in a folder of their own, so the file never turns up in a scanned photo
        // folder.
        settings = std::make_unique<QSettings>(QString::fromStdString((settingsDir / "settings.ini").string()),
                                               QSettings::IniFormat);
        PhotoLibrary::Options o;
        o.scheduler = clock;
        library = std::make_unique<PhotoLibrary>(o);
        sources = new LibrarySources(*library, sourceOptions());
        // The sink captures the fixture, which is why TearDown takes it away again before the
        // fixture is destroyed.
        log::setSink([this](log::Level, std::string_view, std::string_view m) { logged.emplace_back(m); });
    }
    void TearDown() override {
        gateOpen = true;
        settle();
        log::setSink(nullptr);
    }

    // The callbacks capture this and the settings are passed as a bare pointer, so a
    // LibrarySources built from these options must not outlive the fixture. Tests may change
    // single options before building a second one.
    LibrarySources::Options sourceOptions() {
        LibrarySources::Options o;
        o.settings = settings.get();
        o.readers.image = [this](const fs::path&) -> std::optional<double> {
            while (!gateOpen) QThread::msleep(1);
            // A fixed ratio for any file lets the one-byte files made by touch pass as photos.
            return 1.0;
        };
        o.trash = [this](const fs::path& f, std::string& error) {
            if (refuseTrash) {
                error = "The operation couldn\xE2\x80\x99t be completed.";
                return false;
            }
            // Moves the folder out of the library's reach under its own name, which is how a
            // successful trashing looks to the code.
            fs::rename(f, trashDir.path() / f.filename());
            return true;
        };
        o.chooser = [this] { return chosen; };
        o.prefetch = [this](const std::vector<fs::path>& files) { prefetched = files.size(); };
        return o;
    }

    // Waits until every background task was applied or dropped.
    void settle() {
        // Waiting runs the event loop, so queued results can arrive. After ten seconds it fails,
        // but the assertion leaves just this method and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return sources->pendingTasks() == 0; }, 10000));
        QCoreApplication::processEvents();
    }

    fs::path mkdir(const std::string& rel) {
        const fs::path p = dir.path() / rel;
        fs::create_directories(p);
        return p;
    }
    fs::path touch(const std::string& rel) {
        const fs::path p = dir.path() / rel;
        fs::create_directories(p.parent_path());
        writeFile(p, "x");
        return p;
    }
    std::vector<std::string> listedNames() const {
        std::vector<std::string> out;
        for (const auto& u : library->imageURLs()) out.push_back(u.filename().string());
        return out;
    }
    // Needs the complete message to be equal; a part of a line does not match.
    bool loggedLine(const std::string& text) const {
        for (const auto& l : logged)
            if (l == text) return true;
        return false;
    }

    TempDir dir;
    TempDir settingsDir;
    TempDir trashDir;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    // Declared before library, so it is destroyed after it and the pointer in the options stays
    // valid until then.
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<PhotoLibrary> library;
    // Not deleted by the fixture; a test that replaces the library must replace this pointer too.
    LibrarySources* sources = nullptr;
    // Atomic because the reader polls it from background work while the test changes it.
    std::atomic<bool> gateOpen{true};
    bool refuseTrash = false;
    std::optional<fs::path> chosen;
    // Holds the number of files in the latest prefetch call, not a sum.
    std::size_t prefetched = 0;
    std::vector<std::string> logged;
};

} // namespace zarid::test
