/*
 * Keeps a split journal in memory as a document plus its encoded text and replaces the file from
 * that text on each change. A caller begins with start or resume; append, remove and markCarried
 * then check that the journal is usable, change the memory and hand over to write. The document,
 * the record text and the record offsets describe the same records, so a failed change puts all
 * three back together. Writes between two syncs leave a dirty mark, which a later synced write or
 * sync clears.
 */
#include "library/maintenance/SplitJournalWriter.hpp"

#include "core/FileOps.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;

namespace {

constexpr const char* kSplitJournalWriterLog = "SplitProgressJournal";

// Writes the pieces in turn, so the document need not be joined into one string first; the first
// piece that fails ends the writing.
std::error_code writePieces(const fs::path& file, const std::vector<std::string_view>& pieces, bool sync) {
    const auto writer = [&](int fd) {
        for (auto piece : pieces)
            if (!fileops::writeAll(fd, piece)) return false;
        return true;
    };
    return sync ? fileops::atomicWrite(file, writer) : fileops::atomicWriteUnsynced(file, writer);
}

} // namespace

SplitJournalWriter::SplitJournalWriter(fs::path folder) : SplitJournalWriter(std::move(folder), Options{}) {}

SplitJournalWriter::SplitJournalWriter(fs::path folder, Options options)
    : journal_(std::move(folder)), options_(std::move(options)) {
    // Filling the empty functions here lets the other methods call them unchecked; calling an
    // empty std::function would throw.
    if (!options_.now) options_.now = [] { return Clock::now(); };
    if (!options_.write) options_.write = writePieces;
}

void SplitJournalWriter::start(const Journal::Header& header) {
    unusable_.reset();
    document_ = Journal::Document{header, {}};
    headerText_ = encodeSplitJournalHeader(header);
    recordsText_.clear();
    recordStarts_.clear();
    write(true);
}

void SplitJournalWriter::resume() {
    unusable_.reset();
    try {
        auto document = journal_.readDocument();
        if (!document) {
            unusable_ = Journal::Failure::missing();
            return;
        }
        document_ = std::move(*document);
    } catch (const Journal::Failure& f) {
        // The failure is kept, not thrown, so resume itself returns normally and checkUsable
        // raises it at the next change.
        unusable_ = f;
        return;
    }
    headerText_ = encodeSplitJournalHeader(document_.header);
    encodeRecords();
}

void SplitJournalWriter::checkUsable() const {
    if (unusable_) throw *unusable_;
    if (!journal_.exists()) throw Journal::Failure::missing();
}

void SplitJournalWriter::append(const std::vector<Journal::CompletedGroup>& records) {
    checkUsable();
    if (records.empty()) return;
    // Sizes from before the batch are enough for an undo, because append only adds at the end:
    // cutting back to them drops the whole batch, never a part of it.
    const std::size_t previousSize = recordsText_.size(), previousCount = recordStarts_.size();
    for (const auto& record : records) {
        if (!recordStarts_.empty()) recordsText_ += kSplitJournalRecordSeparator;
        recordStarts_.push_back(recordsText_.size());
        recordsText_ += encodeSplitJournalRecord(record);
        document_.completed.push_back(record);
    }
    try {
        write(false);
    } catch (...) {
        recordsText_.resize(previousSize);
        recordStarts_.resize(previousCount);
        document_.completed.resize(previousCount);
        throw;
    }
}

void SplitJournalWriter::remove(std::size_t index) {
    checkUsable();
    if (index >= document_.completed.size()) return;
    rewrite([&] { document_.completed.erase(document_.completed.begin() + static_cast<std::ptrdiff_t>(index)); }, false);
}

void SplitJournalWriter::rewrite(const std::function<void()>& change, bool sync) {
    // The copies must be taken before the change runs, since a removal or a flag in the middle
    // cannot be undone by cutting off the end.
    auto saved = document_;
    std::string savedText = recordsText_;
    auto savedStarts = recordStarts_;
    change();
    encodeRecords();
    try {
        write(sync);
    } catch (...) {
        document_ = std::move(saved);
        recordsText_ = std::move(savedText);
        recordStarts_ = std::move(savedStarts);
        throw;
    }
}

void SplitJournalWriter::encodeRecords() {
    recordsText_.clear();
    recordStarts_.clear();
    for (const auto& record : document_.completed) {
        if (!recordStarts_.empty()) recordsText_ += kSplitJournalRecordSeparator;
        recordStarts_.push_back(recordsText_.size());
        recordsText_ += encodeSplitJournalRecord(record);
    }
}

void SplitJournalWriter::markCarried(const std::vector<bool>& carried) {
    checkUsable();
    rewrite(
        [&] {
            // Flags are only ever switched on here, and a list shorter than the document leaves
            // the remaining records as they are.
            for (std::size_t i = 0; i < document_.completed.size() && i < carried.size(); ++i)
                if (carried[i]) document_.completed[i].carried = true;
        },
        true);
}

void SplitJournalWriter::sync() {
    if (!dirty_) return;
    if (const auto ec = fileops::syncFile(journal_.fileURL())) {
        // A failed sync is logged without throwing, and dirty_ stays set so that the next call
        // tries again.
        log::error(kSplitJournalWriterLog, "sync failed: " + ec.message());
        return;
    }
    dirty_ = false;
    lastSync_ = options_.now();
    ++syncedWrites_;
}

void SplitJournalWriter::write(bool forceSync) {
    const auto now = options_.now();
    // The first write of a new writer is synced because there is no earlier sync to measure from.
    // With the 500 ms default and a sync at 0, a write at 200 ms stays unsynced and one at 600 ms
    // is synced.
    const bool sync = forceSync || !lastSync_ || now - *lastSync_ >= options_.syncInterval;
    static constexpr std::string_view kOpen = "{\n  \"completed\" : [";
    // The pieces are views into the member strings, which must therefore stay unchanged until the
    // write function returns.
    std::vector<std::string_view> pieces;
    pieces.push_back(kOpen);
    if (recordsText_.empty()) {
        pieces.push_back("]");
    } else {
        pieces.push_back("\n    ");
        pieces.push_back(recordsText_);
        pieces.push_back("\n  ]");
    }
    pieces.push_back(",\n  \"header\" : ");
    pieces.push_back(headerText_);
    pieces.push_back("\n}");
    if (const auto ec = options_.write(journal_.fileURL(), pieces, sync)) {
        log::error(kSplitJournalWriterLog, "writeDocument failed: " + ec.message());
        throw Journal::Failure::writeFailed(ec.message());
    }
    if (sync) {
        lastSync_ = now;
        dirty_ = false;
        ++syncedWrites_;
    } else {
        dirty_ = true;
    }
}

} // namespace zarid
