// Reads arbitrary bytes as a batch progress log. The strict read either
// throws a decode error or returns what the tolerant read returns; every
// entry read encodes to a line that decodes to the same entry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apply/BatchProgressLog.hpp"
#include "core/Json.hpp"

using namespace zarid;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The folder the log is written in, removed when the fuzzer exits.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() : path(std::filesystem::temp_directory_path() / ("zarid-fuzz-batch-log-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

const std::filesystem::path& folder() {
    static const ScratchFolder scratch;
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BatchProgressLog log(folder());
    {
        std::ofstream out(log.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto tolerant = log.readDecodable();
    for (const auto& entry : tolerant.entries) {
        const auto line = BatchProgressLog::encode(entry);
        require(line.find('\n') == std::string::npos);
        require(BatchProgressLog::decode(line) == entry);
    }
    try {
        const auto strict = log.readEntries();
        require(strict.size() <= tolerant.entries.size());
        for (std::size_t i = 0; i < strict.size(); ++i) require(strict[i] == tolerant.entries[i]);
    } catch (const json::DecodeError&) {
        require(tolerant.skippedLines > 0);
    }
    return 0;
}
