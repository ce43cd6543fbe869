#pragma once
// Reads the in-camera settings of a Fujifilm JPEG straight from the maker
// note in its Exif block. Stateless; safe on any thread. Codes become texts
// through tables built once from the "fujifilm" catalogue.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "metadata/BinaryReader.hpp"
#include "metadata/FujifilmSettings.hpp"
#include "metadata/FujifilmSpec.hpp"

namespace zarid {

// The offset of "Exif" at the start of the first APP1 payload that carries
// it, found by walking the JPEG markers from offset 2; nothing when the walk
// meets a non-marker byte, reaches start-of-scan or runs out of bytes.
std::optional<std::int64_t> findExifPayload(const BinaryReader& reader);

// The 32-bit value field (entry offset 8) of the first entry with `tag` in
// the TIFF directory at `directory`; nothing when the directory is empty or
// unreadable, or has no such entry.
std::optional<std::uint32_t> ifdTagLongValue(const BinaryReader& reader, bool bigEndian, std::int64_t directory,
                                             std::uint16_t tag);

// A catalogue code written as decimal text ("256", "+5", "-1"): nothing when
// it is not a decimal integer or does not fit T.
template <typename T>
std::optional<T> parseCatalogueCode(std::string_view key);

// The first `limit` bytes of a file (fewer when it is shorter); nothing when
// it cannot be opened.
std::optional<std::vector<std::uint8_t>> readFilePrefix(const std::filesystem::path& file, std::int64_t limit);

namespace FujifilmMakerNoteParser {

// Bytes of the file looked at; the maker note must lie within them.
inline constexpr std::int64_t kReadLimit = 0x20000;

// One directory entry as kept after reading.
struct FujiTag {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::int64_t valueOffset = 0; // absolute within the bytes read
};

// The ten code-to-text maps, one per catalogue table.
struct CodeTables {
    std::unordered_map<std::uint16_t, std::string> filmSimulations;
    std::unordered_map<std::uint16_t, std::string> bwFilmSimulations;
    std::unordered_map<std::uint16_t, std::string> dynamicRange;
    std::unordered_map<std::uint16_t, std::string> whiteBalance;
    std::unordered_map<std::int32_t, std::string> grainStrength;
    std::unordered_map<std::uint16_t, std::string> grainSize;
    std::unordered_map<std::int32_t, std::string> chrome;
    std::unordered_map<std::uint16_t, std::string> saturationColor;
    std::unordered_map<std::uint16_t, std::string> sharpness;
    std::unordered_map<std::uint16_t, std::string> noiseReduction;

    static CodeTables build(const FujifilmSpec& spec);
};

// The tables of the shipped catalogue, built on first use.
const CodeTables& codeTables();

// Reads the first 128 KiB of the file. Nothing when the file cannot be read
// or holds no Fujifilm maker note.
std::optional<FujifilmSettings> parse(const std::filesystem::path& file);

// The same on bytes already in memory (only the first kReadLimit are used).
std::optional<FujifilmSettings> parseBytes(std::span<const std::uint8_t> bytes);
std::optional<FujifilmSettings> parseBytes(std::span<const std::uint8_t> bytes, const CodeTables& tables);

// Steps, exposed for tests.
std::optional<std::int64_t> locateMakerNote(const BinaryReader& reader);
std::map<std::uint16_t, FujiTag> readFujiTags(const BinaryReader& reader, std::int64_t directory, std::int64_t noteStart);
FujifilmSettings decodeFujifilmSettings(const std::map<std::uint16_t, FujiTag>& tags, const BinaryReader& reader,
                                        const CodeTables& tables);

// Text rules.
std::string toneText(std::int32_t raw);    // highlight and shadow tone, half steps kept
std::string clarityText(std::int32_t raw); // thousandths to whole steps

} // namespace FujifilmMakerNoteParser
} // namespace zarid
