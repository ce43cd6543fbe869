#pragma once
// Which named filters the pipeline has. Every filter of the chains is built
// in, so all are available; tests mark some as missing to check that a
// missing filter passes its input through, as the chains promise.
#include <string>
#include <string_view>
#include <vector>

namespace zarid::FilterCatalog {

bool isAvailable(std::string_view name);

// While it lives, the named filters count as missing.
class ScopedMissing {
public:
    explicit ScopedMissing(std::vector<std::string> names);
    ~ScopedMissing();
    ScopedMissing(const ScopedMissing&) = delete;
    ScopedMissing& operator=(const ScopedMissing&) = delete;

private:
    std::vector<std::string> names_;
};

} // namespace zarid::FilterCatalog
