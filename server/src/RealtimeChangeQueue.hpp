#pragma once
// The row changes waiting for their checks, queued fairly: each account that
// made changes has a lane of its own (changes without an account share
// one), and a lane has one change checked at a time, so one account's
// stream of writes takes at most one of the checking threads and waits
// behind nobody else's work but its own. The lanes share the checks by the
// changes they have had checked (start-time fair queueing: a lane's turn
// comes by the share it has used, a check of n changes using n): an account
// that writes less than its share is served next, however many lanes flood
// and however much each has waiting, and lanes that flood take turns
// among themselves (in plain turns an account would wait for a check of
// each, however many changes each check held). The changes of
// one row are checked one after another in the order of their commits,
// whichever lanes they are in, so a subscriber never gets a row older than
// one it already has. A change of a row whose change is still waiting in
// the same lane joins that one's check (up to kMaxJoined): they are checked
// together, each as its own record, in commit order, so a later change
// never hides an earlier one. What waits is bounded: beyond kMaxWaiting
// changes waiting or being checked, a change is refused (its followers are
// then told they fell behind, never silently skipped); and one account
// holds at most kMaxWaitingPerAccount of them, so a flood of one account's
// writes is refused to its own followers, never to everyone's.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zarid {

class RealtimeChangeQueue {
public:
    using Clock = std::chrono::steady_clock;
    // A change as its notice names it.
    struct Change {
        long long id = 0;
        std::string account; // who made it ("" when no account did)
        std::string table;   // "" when the notice did not say (then the row is unknown too)
        std::string type;    // INSERT, UPDATE or DELETE
        std::string key;     // its row's primary key, as text
        Clock::time_point queued{};
        // The changes of its row checked with it, in commit order: its own
        // id, then those that joined it while it waited.
        std::vector<long long> ids;
        // What its values take in the change log at most; -1 when the log
        // did not keep them (its account, or the whole log, was full).
        long long bytes = 0;
        // The version's short values as its notice gave them (a JSON
        // object; "" when it gave none): kept only for a change that is not
        // queued, to tell the channels whose filters it matches.
        std::string values;
    };
    // Changes of one row and lane checked together at most.
    static constexpr std::size_t kMaxJoined = 32;
    // Changes waiting or being checked at most.
    static constexpr std::size_t kMaxWaiting = 100'000;

    // Of those, changes one account made (or those no account made, together).
    static constexpr std::size_t kMaxWaitingPerAccount = 10'000;
    // Beyond kMaxWaiting, a quarter more is kept for the accounts that hold
    // at most a hundredth of it: a few accounts' floods fill the queue to
    // its bound, and everyone else's changes still wait and are sent.

    explicit RealtimeChangeQueue(std::size_t maxWaiting = kMaxWaiting, std::size_t maxPerAccount = kMaxWaitingPerAccount)
        : maxWaiting_(maxWaiting), maxPerAccount_(maxPerAccount) {}

    // Queues a change (or joins it to a waiting one of its row); false when
    // so many wait that it is not queued: beyond its account's share, or
    // beyond the whole for an account that holds more than a hundredth of
    // it (beyond a quarter more than the whole for any).
    bool add(Change change);
    // The next change to check, waiting for one; nothing once stopped.
    std::optional<Change> take();
    // Waits for a change to check, then takes with it those of other lanes
    // that may be checked now, up to `most` in all (and, beyond the first,
    // as long as they stand for at most `mostIds` changes together), in the
    // lanes' order; each is ended with done(). Nothing once stopped.
    std::vector<Change> takeSome(std::size_t most, std::size_t mostIds = SIZE_MAX);
    // The next change to check if one may be checked now.
    std::optional<Change> tryTake();
    // Ends the check of a change take() gave.
    void done(const Change& change);
    void stop();
    // The lowest id still waiting or being checked (0: none).
    long long oldestId() const;
    // The changes waiting or being checked.
    std::size_t waiting() const;

private:
    struct Entry;
    // Each row's changes waiting or being checked, in commit order.
    using Rows = std::map<std::string, std::deque<std::shared_ptr<Entry>>>;
    struct Entry {
        Change change;
        bool taken = false;
        Rows::iterator row; // its row's (there while the entry is)
    };
    struct Lane {
        std::deque<std::shared_ptr<Entry>> waiting;
        bool busy = false;          // one of its changes is being checked
        std::uint64_t used = 0;     // its share used: where its last check ends on the shared clock
        std::uint64_t servedAt = 0; // when it was served last (0: not lately), among lanes of equal turns
    };
    struct Used {
        std::uint64_t used = 0, servedAt = 0;
    };
    static std::string rowOf(const Change& change);
    std::optional<Change> next(std::size_t mostIds = SIZE_MAX);
    void forgetOldTurns();

    const std::size_t maxWaiting_;
    const std::size_t maxPerAccount_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool stopped_ = false;
    std::size_t waiting_ = 0; // changes (ids) waiting or being checked
    std::map<std::string, std::size_t> waitingByAccount_; // of those, by the account that made them
    std::map<std::string, Lane> lanes_;
    std::uint64_t served_ = 0; // checks taken so far
    // The shared clock: where the last check taken starts. A lane's turn
    // starts at the later of this and its own share used.
    std::uint64_t clock_ = 0;
    // The share used by lanes gone (nothing waiting), while it is ahead of
    // the clock: an account that comes back is served by the share it used.
    std::map<std::string, Used> usedBefore_;
    Rows rows_;
};

// What the realtime change log holds, in all and by the account that made
// the changes, as their notices tell (each change counted by what its row
// takes on disk at most: storedBytes()), and which of these are full: the
// log keeps no values of an account whose share is full (nor of anyone's
// when the whole is), so its disk use stays bounded whatever the writers
// do. When what it holds in all reaches its bound, the accounts holding
// more than a sixty-fourth of it are full (the floods of a few accounts
// fill the whole, and everyone else's changes are still kept), and at a
// quarter more than the bound everyone is. Rows trimmed from the log still
// count until the log has been vacuumed: until then the space they took is
// not yet free for new rows. A full one is free again once what it holds
// is down to three quarters.
class ChangeLogBooks {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr long long kMaxBytes = 512LL * 1024 * 1024;
    static constexpr long long kMaxBytesPerAccount = 64LL * 1024 * 1024;
    // The key of the whole log among the accounts' ("" is changes no account made).
    static constexpr const char* kAll = "*";
    // What a row of the log takes beside its values: the tuple's header,
    // the other columns, its line pointer and its index entry.
    static constexpr long long kRowBytes = 256;

    // What `rows` changes whose values take `valueBytes` (uncompressed, as
    // the trigger measures them) take on disk at most: the values as stored
    // out of line (chunks with their own headers, pages not filled to the
    // last byte: a quarter on top) and the rows.
    static long long storedBytes(long long valueBytes, long long rows = 1) {
        return valueBytes + valueBytes / 4 + rows * kRowBytes;
    }

    explicit ChangeLogBooks(long long maxBytes = kMaxBytes, long long maxPerAccount = kMaxBytesPerAccount)
        : maxBytes_(maxBytes), maxPerAccount_(maxPerAccount) {}
    void setCaps(long long maxBytes, long long maxPerAccount);
    // A change of `account` the log keeps in `bytes` (as storedBytes counts them; it came at `at`).
    void add(long long id, const std::string& account, long long bytes, Clock::time_point at);
    // The log no longer holds the changes that came before `before` with ids below `belowId` (0: any).
    void trim(Clock::time_point before, long long belowId);
    // What was trimmed and not yet vacuumed; vacuumed() when `bytes` of it has been.
    long long unvacuumed() const { return dead_; }
    void vacuumed(long long bytes);
    // Whether the log should be vacuumed now: what was trimmed from it is
    // an eighth of its bound.
    bool vacuumDue() const { return dead_ >= maxBytes_ / 8; }
    // The keys (accounts, kAll) that became full and that became free since the last call.
    struct Marks {
        std::vector<std::string> full, free;
    };
    Marks marks();
    // Whether marks() would tell something now.
    bool due() const { return due_; }
    // What the log holds (trimmed rows not yet vacuumed included).
    long long bytes() const { return total_ + dead_; }
    long long bytes(const std::string& account) const;

private:
    struct Entry {
        long long id = 0;
        std::string account;
        long long bytes = 0;
        Clock::time_point at;
    };

    // Whether `key` becomes full (1), free (-1) or stays as it is (0).
    int turn(const std::string& key) const;
    // Notes that `account` (and the whole) may have turned.
    void note(const std::string& account);
    // Notes that the whole may have turned: when it reaches or leaves its
    // bound, every account may turn.
    void noteWhole();

    long long maxBytes_, maxPerAccount_;
    long long total_ = 0;
    long long dead_ = 0;
    bool wholeReached_ = false; // the whole reached its bound and is not yet down to three quarters
    std::deque<Entry> entries_; // in the order they came
    std::map<std::string, long long> byAccount_;
    std::set<std::string> full_;   // as last told
    std::set<std::string> toMark_; // keys whose state may have changed
    bool due_ = false;             // one of them has
};

} // namespace zarid
