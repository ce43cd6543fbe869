/*
 * Finds the one known case name in an enum object and hands back that name with its payload. The
 * payload is a pointer into value, so it is valid only while value lives unchanged.
 */
#include "edit/EnumCoding.hpp"

namespace zarid {

std::pair<std::string, const json::Json*> decodeEnumCase(const json::Json& value,
                                                         std::initializer_list<const char*> cases) {
    if (!value.is_object()) throw json::DecodeError(json::kEnumKeyCountMessage);
    const char* found = nullptr;
    int count = 0;
    for (const char* name : cases) {
        if (value.contains(name)) {
            found = name;
            ++count;
        }
    }
    // An extra key such as "note" is not counted. Two case names or none throw, so found is set
    // below.
    if (count != 1) throw json::DecodeError(json::kEnumKeyCountMessage);
    const json::Json& payload = value.at(found);
    if (!payload.is_object()) throw json::DecodeError(std::string("Expected an object for \"") + found + "\"");
    return {found, &payload};
}

} // namespace zarid
