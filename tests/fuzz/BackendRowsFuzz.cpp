// Any answer body or realtime frame: the row decoders, the row-to-recipe
// mapping and the realtime frame decoders either refuse with DecodeError (or
// nothing) or give values; they never crash or throw anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/BackendRows.hpp"
#include "backend/Profile.hpp"
#include "backend/RealtimeMessage.hpp"
#include "core/Json.hpp"

namespace {

template <typename Row>
void decodeEach(const nlohmann::json& value) {
    try {
        if (value.is_array()) zarid::decodeRows<Row>(value);
        else Row::fromJson(value);
    } catch (const zarid::json::DecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarid;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        recipesFromRowsText(text);
    } catch (const json::DecodeError&) {
    }
    try {
        decodeISO8601Date(text);
    } catch (const json::DecodeError&) {
    }

    const auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!value.is_discarded()) {
        decodeEach<RecipeRow>(value);
        decodeEach<FavoriteRow>(value);
        decodeEach<RecipePhotoRow>(value);
        decodeEach<RecipeNameAvailability>(value);
        decodeEach<UsernameAvailabilityRow>(value);
        try {
            Profile::fromRow(ProfileRow::fromJson(value));
        } catch (const json::DecodeError&) {
        }
        PostgresChange::decode(value);
    }

    if (const auto frame = PhoenixMessage::decode(text)) {
        // A frame re-encodes to one that decodes to the same frame.
        const auto again = PhoenixMessage::decode(frame->encode());
        if (!again || again->topic != frame->topic || again->event != frame->event || again->payload != frame->payload)
            __builtin_trap();
        if (const auto change = PostgresChange::decode(frame->payload)) {
            try {
                ProfileRow::fromJson(change->record);
            } catch (const json::DecodeError&) {
            }
        }
    }
    return 0;
}
