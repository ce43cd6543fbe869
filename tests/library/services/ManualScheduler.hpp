#pragma once
// A DelayScheduler on a manual clock: work runs only when the test advances
// time past its due moment.
#include <chrono>
#include <functional>
#include <map>

#include "library/services/DelayScheduler.hpp"

namespace zarid::test {

class ManualScheduler final : public DelayScheduler {
public:
    using ms = std::chrono::milliseconds;

    Token schedule(ms delay, std::function<void()> work) override {
        const Token t = ++next_;
        items_.emplace(t, Item{now_ + delay, std::move(work)});
        return t;
    }
    void cancel(Token t) override { items_.erase(t); }

    // Runs every item due up to now + step, in due order, moving the clock.
    void advance(ms step) {
        const ms end = now_ + step;
        for (;;) {
            auto due = items_.end();
            for (auto it = items_.begin(); it != items_.end(); ++it)
                if (it->second.at <= end && (due == items_.end() || it->second.at < due->second.at)) due = it;
            if (due == items_.end()) break;
            now_ = due->second.at;
            auto work = std::move(due->second.work);
            items_.erase(due);
            work();
        }
        now_ = end;
    }
    // Runs the earliest item alone, moving the clock to its due moment;
    // false when nothing waits.
    bool runNext() {
        auto due = items_.end();
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (due == items_.end() || it->second.at < due->second.at) due = it;
        if (due == items_.end()) return false;
        if (due->second.at > now_) now_ = due->second.at;
        auto work = std::move(due->second.work);
        items_.erase(due);
        work();
        return true;
    }
    ms now() const { return now_; }
    std::size_t pending() const { return items_.size(); }

private:
    struct Item {
        ms at;
        std::function<void()> work;
    };
    Token next_ = 0;
    ms now_{0};
    std::map<Token, Item> items_;
};

} // namespace zarid::test
