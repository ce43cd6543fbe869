#pragma once
// Ricoh recipe-setting rules on top of the "ricoh-menu" catalogue: numeric
// ranges, the GR generation a recipe needs, the kind of toning an image
// control takes, the white-balance compensation texts and the monotone
// filter labels.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "metadata/NumericRangeSpec.hpp"

namespace zarid::RicohOptions {

// The range under `key` in the menu catalogue; stops the program when the
// catalogue lacks it (a packaging fault).
NumericRangeSpec range(std::string_view key);

// How the toning of a monotone image control is given: a number or a colour.
enum class MonotoneToningKind { strength, color };
std::string_view rawValue(MonotoneToningKind kind); // "strength", "color"
std::optional<MonotoneToningKind> monotoneToningKindFromRaw(std::string_view raw);
// JSON form: the raw text. Decoding any other value throws json::DecodeError.
nlohmann::json encodeMonotoneToningKind(MonotoneToningKind kind);
MonotoneToningKind decodeMonotoneToningKind(const nlohmann::json& value);

// The kind of toning control an image control takes.
struct ToningKind {
    enum class Case { none, monotone, cinema, bleachBypass };
    Case kind = Case::none;
    MonotoneToningKind monotone = MonotoneToningKind::strength; // meaningful for `monotone` only

    static ToningKind none() { return {}; }
    static ToningKind monotoneWith(MonotoneToningKind k) { return {Case::monotone, k}; }
    static ToningKind cinema() { return {Case::cinema}; }
    static ToningKind bleachBypass() { return {Case::bleachBypass}; }
    bool operator==(const ToningKind& other) const {
        return kind == other.kind && (kind != Case::monotone || monotone == other.monotone);
    }
};

// Nothing for an absent or empty text; else whether it is not a plain
// base-10 integer (one leading "+" allowed).
std::optional<bool> isNonNumericToning(const std::optional<std::string>& toning);

ToningKind toningKind(std::string_view imageControl, bool preferColor);

// The settings that decide a Ricoh recipe's generation.
struct GenerationInputs {
    std::string_view imageControl;
    std::string_view whiteBalance;
    const std::optional<std::string>& grainSize;
    const std::optional<std::string>& toning;
};
// 1 (GR III suffices) or 2 (GR IV needed).
int requiredGeneration(const GenerationInputs& recipe);
// One of four fixed texts ("Requires GR III or newer", ...).
std::string compatibilityLabel(const GenerationInputs& recipe);

// Nothing for 0; "G3" / "M3" (green-magenta), "B2" / "A2" (amber-blue).
std::optional<std::string> gmCompensationText(std::int64_t gm);
std::optional<std::string> abCompensationText(std::int64_t ab);
// The G-M part, then the A-B part, joined by one blank; "0" when both are 0.
std::string wbCompensationText(std::int64_t ab, std::int64_t gm);

// Monotone filter colours: menu label "4 (Red)" <-> colour name "Red".
std::string filterColorName(std::string_view label);
std::string filterColorLabel(std::string_view nameOrDigit);

} // namespace zarid::RicohOptions
