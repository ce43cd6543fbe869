// Splits a folder by day and, when asked, kills itself at the n-th passage
// through one of the split's seams. Used by SplitKillTest.
//   split_kill_child <folder> [<seam> <n> [<groups recorded per journal write>]]
// seam: afterRecord, midGroup, betweenSidecarWrites, beforeJournalDelete
// (anything else: none).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "library/maintenance/SplitExecution.hpp"
#include "library/maintenance/SplitPlanner.hpp"

int main(int argc, char** argv) {
    using namespace zarid;
    if (argc < 2) return 2;
    std::optional<SplitSeam> stopAt;
    int stopAfter = 0;
    if (argc >= 4) {
        const std::string s = argv[2];
        if (s == "afterRecord") stopAt = SplitSeam::afterRecord;
        else if (s == "midGroup") stopAt = SplitSeam::midGroup;
        else if (s == "betweenSidecarWrites") stopAt = SplitSeam::betweenSidecarWrites;
        else if (s == "beforeJournalDelete") stopAt = SplitSeam::beforeJournalDelete;
        stopAfter = std::atoi(argv[3]);
    }
    std::size_t recordsPerWrite = 32;
    if (argc >= 5) recordsPerWrite = static_cast<std::size_t>(std::atoi(argv[4]));
    try {
        SplitExecution::Options options;
        options.recordsPerWrite = recordsPerWrite;
        int seen = 0;
        options.seam = [&](SplitSeam s) {
            if (stopAt && s == *stopAt && ++seen == stopAfter) std::raise(SIGKILL);
        };
        SplitExecution e(planSplit(argv[1], SplitGranularity::day), false, options);
        if (e.checkExistingJournal()) return 4;
        for (std::size_t b = 0; b < e.plan().buckets.size(); ++b)
            if (e.prepareBucket(b)) return 5;
        if (e.startJournal()) return 6;
        while (e.hasNextGroup()) e.moveNextGroup();
        while (e.finalizeStep()) {
        }
        return e.failures().empty() ? 0 : 7;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "split_kill_child: %s\n", ex.what());
        return 3;
    }
}
