#pragma once
// The pauses of the camera link, injected so that tests and benchmarks run
// without waiting.
#include <chrono>
#include <functional>
#include <thread>

namespace zarid {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline Sleeper realSleeper() {
    return [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

} // namespace zarid
