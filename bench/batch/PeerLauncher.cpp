// The launcher of bench_batch's command-line peers, a program of its own and
// linked statically so that it stays tiny: a process it starts begins with
// the launcher's memory as its high-water mark (the kernel carries the
// parent's peak across the exec of a spawned child), so a big launcher would
// add its own size to every peer's peak.
//
//   bench_batch_launcher vips|djpeg QUALITY SAMPLE JOBS OUT-DIR FILE...
//
// Runs the peer on every file, JOBS at a time, each into OUT-DIR under the
// file's name, in the chroma subsampling SAMPLE (cjpeg's -sample: 2x2 for
// 4:2:0, 2x1 for 4:2:2, 1x1 for none), as this application writes a file
// in its source's:
//   vips    VIPS_CONCURRENCY=1 vips linear IN OUT[Q=QUALITY,subsample-mode=on|off] 2 0 --uchar
//           (vips writes 4:2:0 or no subsampling: 2x1 gets 4:2:0, the
//           nearest, with less chroma to encode)
//   djpeg   djpeg -dct int IN | cjpeg -quality QUALITY -sample SAMPLE -dct int > OUT
// and prints: seconds, files, processor seconds (user and system of every
// process), the sum of the largest per-file peaks of JOBS files (a pipeline's
// peak is the sum of its two processes') in MB, and 1 when every process
// succeeded.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6 + double(u.ru_stime.tv_sec) +
           double(u.ru_stime.tv_usec) / 1e6;
}

// `args` with standard input and output from the given descriptors (-1: inherited).
pid_t spawn(const std::vector<std::string>& args, int in, int out, char** env) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Job {
    int processes = 0; // still running
    double peakMB = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: bench_batch_launcher vips|djpeg QUALITY SAMPLE JOBS OUT-DIR FILE...\n");
        return 2;
    }
    const std::string peer = argv[1];
    const std::string quality = argv[2];
    const std::string sample = argv[3];
    const int jobs = std::max(1, std::atoi(argv[4]));
    const std::string outDir = argv[5];
    std::vector<std::string> files(argv + 6, argv + argc);
    const std::string vipsSubsampling = sample == "1x1" ? "off" : "on";

    // vips on one thread.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VIPS_CONCURRENCY=", 17) != 0) envText.emplace_back(*e);
    envText.emplace_back("VIPS_CONCURRENCY=1");
    std::vector<char*> vipsEnv;
    for (auto& e : envText) vipsEnv.push_back(e.data());
    vipsEnv.push_back(nullptr);

    std::map<pid_t, std::size_t> owner; // process -> its file's job
    std::vector<Job> running(files.size());
    std::vector<double> peaks;
    double cpu = 0;
    bool ok = true;
    std::size_t next = 0;
    int active = 0;
    const double start = now();
    while (next < files.size() || active > 0) {
        while (active < jobs && next < files.size()) {
            const std::size_t k = next++;
            const std::string& in = files[k];
            const std::string out = outDir + "/" + baseName(in);
            if (peer == "vips") {
                const pid_t pid = spawn({"vips", "linear", in, out + "[Q=" + quality + ",subsample-mode=" + vipsSubsampling + "]", "2", "0",
                                         "--uchar"},
                                        -1, -1, vipsEnv.data());
                if (pid <= 0) {
                    ok = false;
                    continue;
                }
                owner[pid] = k;
                running[k].processes = 1;
            } else {
                int fds[2];
                const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (outFd < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
                    ok = false;
                    continue;
                }
                const pid_t d = spawn({"djpeg", "-dct", "int", in}, -1, fds[1], environ);
                const pid_t c = spawn({"cjpeg", "-quality", quality, "-sample", sample, "-dct", "int"}, fds[0], outFd, environ);
                ::close(fds[0]);
                ::close(fds[1]);
                ::close(outFd);
                for (pid_t pid : {d, c}) {
                    if (pid <= 0) {
                        ok = false;
                        continue;
                    }
                    owner[pid] = k;
                    ++running[k].processes;
                }
                if (running[k].processes == 0) continue;
            }
            ++active;
        }
        if (active == 0) break;
        int status = 0;
        rusage usage{};
        const pid_t pid = ::wait4(-1, &status, 0, &usage);
        if (pid <= 0) break;
        const auto it = owner.find(pid);
        if (it == owner.end()) continue;
        Job& job = running[it->second];
        owner.erase(it);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
        cpu += cpuSeconds(usage);
        job.peakMB += double(usage.ru_maxrss) / 1024.0;
        if (--job.processes == 0) {
            peaks.push_back(job.peakMB);
            --active;
        }
    }
    const double seconds = now() - start;
    std::sort(peaks.rbegin(), peaks.rend());
    double peak = 0;
    for (std::size_t i = 0; i < peaks.size() && i < std::size_t(jobs); ++i) peak += peaks[i];
    std::printf("%f %f %f %f %d\n", seconds, double(files.size()), cpu, peak, ok && peaks.size() == files.size() ? 1 : 0);
    return 0;
}
