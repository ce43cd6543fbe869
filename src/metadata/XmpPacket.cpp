/*
 * Patches the image facts into an XMP packet by decoding it with exiv2, overwriting the matching
 * properties and serialising the result. The result starts out holding the original bytes and is
 * replaced only in the last step, so each earlier return hands back the packet as it came, with
 * the outcome saying why. Decoding, editing and encoding run under one process-wide lock.
 */
#include "metadata/XmpPacket.hpp"

#include <exiv2/exiv2.hpp>

#include <array>
#include <mutex>

#include "metadata/Exiv2Setup.hpp"

namespace zarid::XmpPacket {

namespace {

// exiv2's XMP toolkit is not safe for concurrent parsing and serialising.
std::mutex& toolkitMutex() {
    static std::mutex mutex;
    return mutex;
}

// Sets a simple property the data holds to `value`; true when that changed it.
bool setWhereHeld(Exiv2::XmpData& data, const char* key, std::int64_t value) {
    // A property that is missing, or held as an array or language alternative instead of simple
    // text, is left alone. The comparison is on text, so a held "6000" with a value of 6000 does
    // not count as a change.
    const auto it = data.findKey(Exiv2::XmpKey(key));
    if (it == data.end() || it->typeId() != Exiv2::xmpText) return false;
    const std::string text = std::to_string(value);
    if (it->toString() == text) return false;
    it->setValue(text);
    return true;
}

} // namespace

const char* describe(Outcome outcome) {
    switch (outcome) {
    case Outcome::unchanged: return "unchanged";
    case Outcome::rewritten: return "rewritten";
    case Outcome::unparsable: return "could not be parsed";
    case Outcome::tooLarge: return "too large for one segment after the rewrite";
    }
    return "";
}

Result rewrite(std::string_view packet, const ImageFacts& facts, std::size_t maxSize) {
    Result result{Outcome::unchanged, std::string(packet)};
    prepareExiv2();
    std::string serialised;
    try {
        const std::lock_guard lock(toolkitMutex());
        Exiv2::XmpData data;
        // Decodes from the copy in the result, since the decoder takes a std::string and not a
        // view.
        if (Exiv2::XmpParser::decode(data, result.packet) != 0) {
            result.outcome = Outcome::unparsable;
            return result;
        }
        // Collected with |=, which does not short-circuit, so each property is tried even after an
        // earlier one changed.
        bool changed = false;
        if (facts.orientation) changed |= setWhereHeld(data, "Xmp.tiff.Orientation", *facts.orientation);
        const std::array<std::pair<const char*, std::int64_t>, 4> sizes = {{
            {"Xmp.tiff.ImageWidth", facts.width},
            {"Xmp.tiff.ImageLength", facts.height},
            {"Xmp.exif.PixelXDimension", facts.width},
            {"Xmp.exif.PixelYDimension", facts.height},
        }};
        for (const auto& [key, value] : sizes) changed |= setWhereHeld(data, key, value);
        // Returning before the encode keeps the original bytes exact, since serialising again
        // could alter the layout even with equal values.
        if (!changed) return result;
        if (Exiv2::XmpParser::encode(serialised, data, Exiv2::XmpParser::useCompactFormat) != 0) {
            result.outcome = Outcome::unparsable;
            return result;
        }
    } catch (const std::exception&) {
        result.outcome = Outcome::unparsable;
        return result;
    }
    // A rewrite of exactly maxSize bytes still fits.
    if (serialised.size() > maxSize) {
        result.outcome = Outcome::tooLarge;
        return result;
    }
    result.outcome = Outcome::rewritten;
    result.packet = std::move(serialised);
    return result;
}

} // namespace zarid::XmpPacket
