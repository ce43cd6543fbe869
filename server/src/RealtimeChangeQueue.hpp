#pragma once
// The row changes waiting for their checks, queued fairly: each account that
// made changes has a lane of its own (changes without an account share
// one), and a lane has one change checked at a time, so one account's
// stream of writes takes at most one of the checking threads and waits
// behind nobody else's work but its own. The lane served longest ago goes
// first: lanes that flood take turns among themselves, and an account that
// writes now and then is served next, however many lanes flood (in plain
// turns it would wait for a change of each). The changes of
// one row are checked one after another in the order of their commits,
// whichever lanes they are in, so a subscriber never gets a row older than
// one it already has. An update of a row whose insert or update is still
// waiting in the same lane joins that one: it is checked once, as the row
// then stands (the feed sends rows as they stand, not as each change left
// them), under the later change's id.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    };

    // Queues a change (or joins it to a waiting one of its row).
    void add(Change change);
    // The next change to check, waiting for one; nothing once stopped.
    std::optional<Change> take();
    // Waits for a change to check, then takes with it those of other lanes
    // that may be checked now, up to `most` in all, in the lanes' order;
    // each is ended with done(). Nothing once stopped.
    std::vector<Change> takeSome(std::size_t most);
    // The next change to check if one may be checked now.
    std::optional<Change> tryTake();
    // Ends the check of a change take() gave.
    void done(const Change& change);
    void stop();
    // The lowest id still waiting or being checked (0: none).
    long long oldestId() const;

private:
    struct Entry {
        Change change;
        bool taken = false;
    };
    struct Lane {
        std::deque<std::shared_ptr<Entry>> waiting;
        bool busy = false;          // one of its changes is being checked
        std::uint64_t servedAt = 0; // when it was served last (0: not lately)
    };
    static std::string rowOf(const Change& change);
    std::optional<Change> next();
    void forgetOldTurns();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool stopped_ = false;
    std::map<std::string, Lane> lanes_;
    std::uint64_t served_ = 0; // changes taken so far
    // When lanes gone (nothing waiting) were served last, while that is
    // later than when any lane there is was: the account is served as
    // lately as it was.
    std::map<std::string, std::uint64_t> servedBefore_;
    // Each row's changes waiting or being checked, in commit order.
    std::map<std::string, std::deque<std::shared_ptr<Entry>>> rows_;
};

} // namespace zarid
