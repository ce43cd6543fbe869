#pragma once
// HS256 JSON web tokens, and the small digests and random texts of the
// auth flows.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zarid::jwt {

std::string sign(const nlohmann::json& claims, const std::string& secret);

// The claims of a token whose signature (HS256 only) and expiry hold.
std::optional<nlohmann::json> verify(const std::string& token, const std::string& secret, long long nowSeconds);

std::string base64Url(const std::string& bytes);
std::string sha256Hex(const std::string& text);
std::string sha256Base64Url(const std::string& text);
// A URL-safe text derived from `from` for `purpose` under `secret`: the same
// for the same input, unguessable without the secret.
std::string derivedToken(const std::string& purpose, const std::string& from, const std::string& secret);
// A random URL-safe text holding `bytes` random bytes.
std::string randomToken(int bytes = 32);
std::string randomUuid();

} // namespace zarid::jwt
