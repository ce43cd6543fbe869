#pragma once
// A DelayScheduler whose step() runs the work that was waiting when the step
// began, whatever its delay: one yield of the main thread per step.
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "library/services/DelayScheduler.hpp"

namespace zarid::test {

class StepScheduler final : public DelayScheduler {
public:
    Token schedule(std::chrono::milliseconds, std::function<void()> work) override {
        items_.emplace_back(++next_, std::move(work));
        return next_;
    }
    void cancel(Token t) override {
        std::erase_if(items_, [t](const auto& i) { return i.first == t; });
    }
    void step() {
        auto now = std::move(items_);
        items_.clear();
        for (auto& [token, work] : now) work();
    }
    std::size_t pending() const { return items_.size(); }

private:
    Token next_ = 0;
    std::vector<std::pair<Token, std::function<void()>>> items_;
};

} // namespace zarid::test
