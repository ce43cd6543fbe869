/*
 * Converts between socket text and Phoenix frames, and reads a row change out of a frame's
 * payload. PhoenixMessage::decode checks only the frame's shape; PostgresChange::decode then takes
 * the payload of a change event. Both return nothing on malformed input instead of throwing.
 */
#include "backend/RealtimeMessage.hpp"

namespace zarid {

namespace {

// An empty result also stands for a valid null, so failure is told through ok. It is only ever
// cleared, which lets one flag cover both refs.
std::optional<std::string> optionalRef(const nlohmann::json& v, bool& ok) {
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return v.get<std::string>();
    ok = false;
    return std::nullopt;
}

} // namespace

std::optional<PhoenixMessage> PhoenixMessage::decode(std::string_view text) {
    // With exceptions off, broken JSON gives a discarded value, which is not an array and so fails
    // the next check.
    const nlohmann::json frame = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!frame.is_array() || frame.size() != 5) return std::nullopt;
    bool ok = true;
    PhoenixMessage m;
    m.joinRef = optionalRef(frame[0], ok);
    m.ref = optionalRef(frame[1], ok);
    if (!ok || !frame[2].is_string() || !frame[3].is_string() || !frame[4].is_object()) return std::nullopt;
    m.topic = frame[2].get<std::string>();
    m.event = frame[3].get<std::string>();
    m.payload = frame[4];
    return m;
}

std::string PhoenixMessage::encode() const {
    nlohmann::json frame = nlohmann::json::array();
    frame.push_back(joinRef ? nlohmann::json(*joinRef) : nlohmann::json(nullptr));
    frame.push_back(ref ? nlohmann::json(*ref) : nlohmann::json(nullptr));
    frame.push_back(topic);
    frame.push_back(event);
    frame.push_back(payload);
    // Invalid UTF-8 is written as the replacement character; the default handler would throw.
    return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<PostgresChange> PostgresChange::decode(const nlohmann::json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto data = payload.find("data");
    if (data == payload.end() || !data->is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = data->find(key);
        if (it == data->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto type = text("type");
    const auto schema = text("schema");
    const auto table = text("table");
    if (!type || !schema || !table) return std::nullopt;
    PostgresChange c;
    if (*type == "INSERT") c.type = Type::insert;
    else if (*type == "UPDATE") c.type = Type::update;
    else if (*type == "DELETE") c.type = Type::del;
    else return std::nullopt;
    c.schema = *schema;
    c.table = *table;
    // A delete must carry "old_record", the other types "record". The field that does not apply
    // keeps its empty object.
    const char* recordKey = c.type == Type::del ? "old_record" : "record";
    const auto record = data->find(recordKey);
    if (record == data->end() || !record->is_object()) return std::nullopt;
    (c.type == Type::del ? c.oldRecord : c.record) = *record;
    // The ids sit beside "data", not inside it. They are optional, and entries that are not
    // integers are skipped: [7,"x"] gives 7.
    if (const auto ids = payload.find("ids"); ids != payload.end() && ids->is_array())
        for (const auto& id : *ids)
            if (id.is_number_integer()) c.ids.push_back(id.get<std::int64_t>());
    return c;
}

} // namespace zarid
