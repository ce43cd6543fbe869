#pragma once
// The realtime socket's messages (Phoenix channels, protocol 2.0.0): each
// frame is a JSON array [join_ref, ref, topic, event, payload]; row changes
// arrive as "postgres_changes" events.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarid {

struct PhoenixMessage {
    std::optional<std::string> joinRef;
    std::optional<std::string> ref;
    std::string topic;
    std::string event;
    nlohmann::json payload = nlohmann::json::object();

    // Nothing when the text is not such a frame (anything else is ignored).
    static std::optional<PhoenixMessage> decode(std::string_view text);
    std::string encode() const;
};

struct PostgresChange {
    enum class Type { insert, update, del };
    Type type = Type::insert;
    std::string schema;
    std::string table;
    nlohmann::json record = nlohmann::json::object();    // insert, update: the new row
    nlohmann::json oldRecord = nlohmann::json::object(); // delete: the old row (its key at least)
    std::vector<std::int64_t> ids;                       // the bindings it answers

    // The payload of a "postgres_changes" event; nothing when it is malformed.
    static std::optional<PostgresChange> decode(const nlohmann::json& payload);
};

} // namespace zarid
