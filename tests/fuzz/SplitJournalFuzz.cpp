// Decodes arbitrary bytes as a split journal. Every accepted journal encodes
// again to bytes that decode to the same document, and its names pass the
// checks that recovery applies before it uses them as paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/maintenance/SplitJournalPaths.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"

using namespace zarid;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SplitProgressJournal::Document document;
    try {
        document = decodeSplitJournal(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const SplitProgressJournal::Failure& f) {
        require(f.kind() == SplitProgressJournal::Failure::Kind::corrupted);
        return 0;
    }
    const std::string encoded = encodeSplitJournal(document);
    require(decodeSplitJournal(encoded) == document);
    for (const auto& record : document.completed) {
        if (isPlainComponent(record.bucket)) require(record.bucket.find('/') == std::string::npos);
        for (const auto& name : record.files) {
            const std::string& old = record.sourceName(name);
            if (isPlainComponent(old)) require(old != ".." && old.front() != '.');
        }
    }
    return 0;
}
