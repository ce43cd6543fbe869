#pragma once
// Reads the in-camera settings of a Ricoh JPEG (GR III and later) from the
// Pentax-numbered maker note in its Exif block. Stateless; safe on any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "metadata/BinaryReader.hpp"
#include "metadata/RicohSettings.hpp"
#include "metadata/RicohSpec.hpp"

namespace zarid::RicohMakerNoteParser {

// Bytes of the file looked at; the maker note must lie within them.
inline constexpr std::int64_t kReadLimit = 0x40000;

// One decoded directory entry.
struct PentaxTag {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::int64_t valueOffset = 0; // absolute within the bytes read
};

// The image-control vocabulary of the "ricoh" catalogue as codes.
struct Tables {
    std::unordered_map<std::uint16_t, std::string> imageControlNames;
    std::unordered_set<std::uint16_t> monotoneCodes;
    std::unordered_set<std::uint16_t> cinemaCodes;

    static Tables build(const RicohSpec& spec);
};

// The tables of the shipped catalogue, built on first use.
const Tables& tables();

// Reads the first 256 KiB of the file. Nothing when the file cannot be read,
// holds no Ricoh maker note, or its directory yields no entry.
std::optional<RicohSettings> parse(const std::filesystem::path& file);

// The same on bytes already in memory (only the first kReadLimit are used).
std::optional<RicohSettings> parseBytes(std::span<const std::uint8_t> bytes);
std::optional<RicohSettings> parseBytes(std::span<const std::uint8_t> bytes, const Tables& tables);

} // namespace zarid::RicohMakerNoteParser
