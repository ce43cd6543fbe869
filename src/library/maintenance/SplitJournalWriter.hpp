#pragma once
// The split runner's side of a journal: the document and its encoded records
// are kept in memory, so each new record costs one write of the whole file
// (no re-read). Every write replaces the file atomically, so a killed process
// leaves the old or the new document whole; the file is synced to disk at
// most every `syncInterval` and on `sync()`, so a power loss loses at most
// the records of that last interval (their files stay intact where they
// were moved). Before each write the file must still exist: a removed
// journal fails the records that follow.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "library/maintenance/SplitProgressJournal.hpp"

namespace zarid {

class SplitJournalWriter {
public:
    using Clock = std::chrono::steady_clock;
    // Writes the pieces of one document over the file, synced or not.
    using FileWriter =
        std::function<std::error_code(const std::filesystem::path&, const std::vector<std::string_view>&, bool sync)>;

    struct Options {
        std::chrono::milliseconds syncInterval{500};
        std::function<Clock::time_point()> now; // the steady clock when empty
        FileWriter write;                       // atomic replacement when empty
    };

    explicit SplitJournalWriter(std::filesystem::path folder);
    SplitJournalWriter(std::filesystem::path folder, Options options);

    const SplitProgressJournal& journal() const { return journal_; }
    const SplitProgressJournal::Document& document() const { return document_; }

    // A new journal holding the header alone; synced. Throws writeFailed.
    void start(const SplitProgressJournal::Header& header);
    // Continues the journal on disk. A journal that cannot be read makes
    // every later write fail with that reading's failure.
    void resume();
    // Adds records at the end, in one write. Throws missing when the file is
    // gone, or the failure of the write (the document in memory is then unchanged).
    void append(const std::vector<SplitProgressJournal::CompletedGroup>& records);
    void append(const SplitProgressJournal::CompletedGroup& record) { append(std::vector{record}); }
    // Drops a record (a group that was moved back). Throws like append.
    void remove(std::size_t index);
    void removeLast() {
        if (!document_.completed.empty()) remove(document_.completed.size() - 1);
    }
    // Sets `carried` on the flagged records and writes at once, synced.
    void markCarried(const std::vector<bool>& carried);
    // Flushes a write not yet on disk.
    void sync();
    // How many writes reached the disk at once (synced), for diagnostics.
    std::size_t syncedWrites() const { return syncedWrites_; }

private:
    void write(bool forceSync);
    void checkUsable() const;
    void encodeRecords();
    // Changes the document, writes it; on failure the document is as before.
    void rewrite(const std::function<void()>& change, bool sync);

    SplitProgressJournal journal_;
    Options options_;
    SplitProgressJournal::Document document_;
    std::string headerText_;
    std::string recordsText_;
    std::vector<std::size_t> recordStarts_; // offset of each record in recordsText_
    std::optional<SplitProgressJournal::Failure> unusable_;
    std::optional<Clock::time_point> lastSync_;
    bool dirty_ = false;
    std::size_t syncedWrites_ = 0;
};

} // namespace zarid
