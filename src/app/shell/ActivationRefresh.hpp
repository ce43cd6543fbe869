#pragma once
// The recipe catalogue is refreshed when the application becomes active
// while someone is signed in, unless it was loaded less than five seconds
// ago (the store decides). The first state reported, as the window first
// opens, starts nothing.
#include <Qt>

#include <functional>

namespace zarid::app {

class ActivationRefresh {
public:
    static constexpr double kMaxAge = 5.0;

    // `signedIn` is read at each activation; `refreshIfStale` is called with kMaxAge.
    ActivationRefresh(std::function<bool()> signedIn, std::function<void(double)> refreshIfStale)
        : signedIn_(std::move(signedIn)), refreshIfStale_(std::move(refreshIfStale)) {}

    void applicationStateChanged(Qt::ApplicationState state) {
        const bool first = !seenFirst_;
        seenFirst_ = true;
        if (first || state != Qt::ApplicationActive || !signedIn_()) return;
        refreshIfStale_(kMaxAge);
    }

private:
    std::function<bool()> signedIn_;
    std::function<void(double)> refreshIfStale_;
    bool seenFirst_ = false;
};

} // namespace zarid::app
