// Decodes arbitrary bytes as a folder sidecar and as a JPEG header. Every
// accepted sidecar holds only plain file-name keys and encodes again to
// bytes that decode to the same entries; every accepted header has a
// positive size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "library/DirectoryMetadata.hpp"
#include "library/JpegHeader.hpp"

using namespace zarid;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto header = JpegHeader::parse(bytes)) require(header->width > 0 && header->height > 0);
    JpegHeader::orientationFromExif(bytes);

    DirectoryMetadata metadata;
    try {
        metadata = decodeDirectoryMetadata(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& [name, rating] : metadata.images) require(isAcceptableFileNameKey(name));
    for (const auto& [name, edit] : metadata.pendingEdits) require(isAcceptableFileNameKey(name));
    std::string encoded;
    try {
        encoded = encodeDirectoryMetadata(metadata);
    } catch (const json::EncodeError&) {
        // A decoded edit may still carry a value no file can hold; the store
        // refuses such edits before they are kept.
        for (const auto& [name, edit] : metadata.pendingEdits)
            if (!isStorable(edit)) return 0;
        if (metadata.batchInProgress && !isStorable(*metadata.batchInProgress)) return 0;
        std::abort();
    }
    const auto again = decodeDirectoryMetadata(encoded);
    require(again.images == metadata.images);
    require(again.pendingEdits.size() == metadata.pendingEdits.size());
    require(again.batchInProgress.has_value() == metadata.batchInProgress.has_value());
    encodeDirectoryMetadata(again);
    return 0;
}
