#pragma once
// Reading enumerations stored as one-key objects ({"case": {...}}): only the
// keys that name a case are counted, and exactly one must be present.
#include <initializer_list>
#include <string>
#include <utility>

#include "core/Json.hpp"

namespace zarid {

// The case named in `value` and its payload object. Throws DecodeError with
// json::kEnumKeyCountMessage unless exactly one key names a case, and a
// DecodeError when that case's value is not an object.
std::pair<std::string, const json::Json*> decodeEnumCase(const json::Json& value,
                                                         std::initializer_list<const char*> cases);

} // namespace zarid
