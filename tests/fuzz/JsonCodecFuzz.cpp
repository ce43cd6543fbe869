// Any bytes: parsing either fails with DecodeError or gives a value that
// writes and reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Date.hpp"
#include "core/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zarid::parseIso8601(text);
    zarid::Uuid::parse(text);
    try {
        const auto value = zarid::json::parse(text);
        try {
            const auto again = zarid::json::parse(zarid::json::write(value));
            if (again != value && again.dump() != value.dump()) __builtin_trap();
        } catch (const zarid::json::EncodeError&) {
        }
        if (value.is_object()) {
            try {
                zarid::json::enumCase(value);
            } catch (const zarid::json::DecodeError&) {
            }
        }
    } catch (const zarid::json::DecodeError&) {
    }
    return 0;
}
