// A small program that applies a folder's pending edits the way the main
// window does, for the crash and disk-full tests: it resumes a recorded batch
// with the recorded mode (as the interrupted-apply prompt does), or starts
// one in the mode given. It can stop itself with SIGKILL at a checkpoint, and
// can first mount a small tmpfs as the export folder in a mount namespace of
// its own. Besides the runner's checkpoints, "temporaryNamed" stops it when a
// file the run writes (an exported photo, a staged render) has been given its
// temporary name and is not yet renamed into place.
//
//   batch_apply_helper FOLDER [--export NAME] [--kill-at CHECKPOINT:N] [--tmpfs KIB]
//
// Prints "errors=…" and "successes=…" lines, and for --tmpfs the files of the
// export folder as "file NAME SIZE HASH". Exits 0 when the run finished,
// 3 when run() refused, 77 when the tmpfs cannot be mounted.
#include <QCoreApplication>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "apply/BatchApplyRunner.hpp"
#include "apply/BatchPlan.hpp"
#include "apply/BatchStaging.hpp"
#include "core/FileOps.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"
#include "platform/MemoryPressureMonitor.hpp"

using namespace zarid;
namespace fs = std::filesystem;

namespace {

const char* checkpointName(BatchApplyRunner::Checkpoint c) {
    switch (c) {
    case BatchApplyRunner::Checkpoint::recorded: return "recorded";
    case BatchApplyRunner::Checkpoint::rendered: return "rendered";
    case BatchApplyRunner::Checkpoint::logged: return "logged";
    case BatchApplyRunner::Checkpoint::installing: return "installing";
    case BatchApplyRunner::Checkpoint::installed: return "installed";
    case BatchApplyRunner::Checkpoint::finishSaved: return "finishSaved";
    case BatchApplyRunner::Checkpoint::logDeleted: return "logDeleted";
    }
    return "";
}

bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of this process alone, then a tmpfs of `kib` at `where`.
bool mountTmpfs(const fs::path& where, long kib) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without the right to mount, a user namespace of our own may give it.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(kib) + "k";
    return ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

std::string joined(const QStringList& list) { return list.join(QLatin1Char(',')).toStdString(); }

// The "temporaryNamed" kill point: the folder the run writes its files to, and
// how many of their temporaries may be named before the kill.
fs::path runFolder;
bool runOverwrites = false;
std::atomic<int> temporariesBeforeKill{0};

void killAtTemporaryNamed(const fs::path&, const fs::path& destination) {
    const bool runs = BatchPlan::samePath(destination.parent_path(), runFolder) &&
                      (!runOverwrites || BatchStaging::isStagedName(destination.filename().string()));
    if (runs && --temporariesBeforeKill == 0) ::raise(SIGKILL);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: batch_apply_helper FOLDER [--export NAME] [--kill-at CHECKPOINT:N] [--tmpfs KIB]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    std::string exportName, killAt;
    long tmpfsKib = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--export") exportName = argv[i + 1];
        if (option == "--kill-at") killAt = argv[i + 1];
        if (option == "--tmpfs") tmpfsKib = std::stol(argv[i + 1]);
    }

    // Before any thread exists: unshare refuses a process with several.
    if (tmpfsKib > 0) {
        fs::create_directories(folder / exportName);
        if (!mountTmpfs(folder / exportName, tmpfsKib)) {
            std::cerr << "cannot mount a tmpfs: " << std::strerror(errno) << "\n";
            return 77;
        }
    }

    QCoreApplication app(argc, argv);

    std::string killPoint;
    int killCount = 0;
    if (const auto colon = killAt.find(':'); colon != std::string::npos) {
        killPoint = killAt.substr(0, colon);
        killCount = std::stoi(killAt.substr(colon + 1));
    }
    std::atomic<int> seen{0};

    BatchApplyRunner::Options options;
    // A monitor that never reports: memory pressure plays no part here.
    MemoryPressureMonitor quiet(MemoryPressureSources{QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent")},
                                3'600'000);
    options.monitor = &quiet;
    options.invalidateThumbnail = [](const fs::path&) {};
    options.probeResponsiveness = false;
    options.checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string&) {
        if (killPoint == checkpointName(point) && ++seen == killCount) ::raise(SIGKILL);
    };
    BatchApplyRunner runner(std::move(options));

    RatingStore store;
    store.load(folder);
    ApplyMode mode = exportName.empty() ? ApplyMode::overwrite() : ApplyMode::exportTo(folder / exportName);
    if (store.batchInProgress()) mode = store.batchInProgress()->mode;
    if (killPoint == "temporaryNamed") {
        runOverwrites = mode.isOverwrite();
        runFolder = runOverwrites ? folder : mode.targetFolder;
        temporariesBeforeKill = killCount;
        fileops::setTemporaryNamedHookForTesting(&killAtTemporaryNamed);
    }

    try {
        runner.run(folder, mode, store.pendingEdits(), store);
    } catch (const BatchApplyRunner::BatchError& e) {
        std::cout << "refused=" << e.what() << "\n";
        return 3;
    }
    if (runner.phase() != BatchApplyRunner::Phase::running) return 0; // nothing to apply

    QObject::connect(&runner, &BatchApplyRunner::phaseChanged, &app, [&] {
        if (runner.phase() == BatchApplyRunner::Phase::finished) app.quit();
    });
    app.exec();

    std::cout << "errors=" << joined(runner.errors()) << "\n";
    std::cout << "successes=" << joined(runner.successFilenames()) << "\n";
    if (tmpfsKib > 0) {
        for (const auto& entry : fs::directory_iterator(folder / exportName)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::cout << "file " << entry.path().filename().string() << " " << bytes.size() << " "
                      << SidecarFile::hashBytes(bytes) << "\n";
        }
    }
    return 0;
}
