/*
 * Keeps the process-wide provider in a function-local static, created on first use, so callers in
 * other static initialisers find it ready.
 */
#include "library/CloudFileStatus.hpp"

namespace zarid {

namespace {

std::shared_ptr<const CloudFileStatus>& provider() {
    static std::shared_ptr<const CloudFileStatus> p = std::make_shared<LocalCloudFileStatus>();
    return p;
}

} // namespace

const CloudFileStatus& cloudFileStatus() { return *provider(); }

void setCloudFileStatus(std::shared_ptr<const CloudFileStatus> p) {
    provider() = p ? std::move(p) : std::make_shared<LocalCloudFileStatus>();
}

} // namespace zarid
