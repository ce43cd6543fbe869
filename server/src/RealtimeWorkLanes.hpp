#pragma once
// The work of the realtime hub's thread, in lanes: each client's work runs
// in the order it came, and the lanes take turns. Lanes whose next piece is
// light (a join, a leave, a token, a client gone, the housekeeping) go
// before lanes whose next piece is heavy (a large message still to be
// parsed): a client joining a channel waits for at most the piece under way,
// not for every large message others sent before (the sockets' books hold
// up to 32 MiB of them). After kLightInARow light pieces one heavy piece
// goes, so large messages are never held back for good.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace zarid {

class RealtimeWorkLanes {
public:
    using Lane = std::uint64_t; // a client, or 0 for the hub's own work
    using Work = std::function<void()>;
    static constexpr int kLightInARow = 64;

    void add(Lane lane, Work work, bool heavy = false);
    // The next piece of work, waiting for one; nothing once stopped.
    std::optional<Work> take();
    // The next piece if there is one now.
    std::optional<Work> tryTake();
    // Drops the work not yet taken; take() returns nothing from now on.
    void stop();

private:
    struct Piece {
        Work work;
        bool heavy = false;
    };
    std::optional<Work> next();

    std::mutex mutex_;
    std::condition_variable ready_;
    bool stopped_ = false;
    std::map<Lane, std::deque<Piece>> lanes_;
    std::deque<Lane> lightTurns_, heavyTurns_; // lanes whose next piece is light / heavy, in turn
    int lightInARow_ = 0;
};

} // namespace zarid
