/*
 * Signs and checks HS256 tokens and makes digests and random texts, with Qt doing the hashing and
 * the encoding. Data crosses between std::string and QByteArray through bytesOf and textOf, which
 * carry the length along, so binary digests that hold zero bytes stay whole. sign joins two
 * base64url parts and a MAC over them; verify takes such a text apart and computes the MAC again
 * from the text it received.
 */
#include "Jwt.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>

namespace zarid::jwt {

namespace {

QByteArray bytesOf(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

std::string textOf(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// Base64url without padding is the form the parts of a JWT take; encoding and decoding share these
// options.
constexpr auto kUrl = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::string hmac(const std::string& data, const std::string& secret) {
    return textOf(QMessageAuthenticationCode::hash(bytesOf(data), bytesOf(secret), QCryptographicHash::Sha256));
}

// Goes through all bytes even after a difference, so the time taken does not depend on where the
// first difference lies.
bool constantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

std::string base64Url(const std::string& bytes) { return textOf(bytesOf(bytes).toBase64(kUrl)); }

std::string sign(const nlohmann::json& claims, const std::string& secret) {
    std::string head = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    std::string body = base64Url(claims.dump());
    std::string input = head + "." + body;
    return input + "." + base64Url(hmac(input, secret));
}

std::optional<nlohmann::json> verify(const std::string& token, const std::string& secret, long long nowSeconds) {
    auto first = token.find('.');
    auto second = first == std::string::npos ? std::string::npos : token.find('.', first + 1);
    // There must be exactly two dots: a.b and a.b.c.d both give nothing.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return std::nullopt;
    auto decode = [](const std::string& part) -> std::optional<std::string> {
        auto result = QByteArray::fromBase64Encoding(bytesOf(part), kUrl | QByteArray::AbortOnBase64DecodingErrors);
        if (!result) return std::nullopt;
        return textOf(*result);
    };
    auto head = decode(token.substr(0, first));
    auto body = decode(token.substr(first + 1, second - first - 1));
    auto signature = decode(token.substr(second + 1));
    if (!head || !body || !signature) return std::nullopt;
    try {
        auto header = nlohmann::json::parse(*head);
        if (!header.is_object() || header.value("alg", "") != "HS256") return std::nullopt;
        // The MAC covers the text up to the second dot as it was received, not JSON written out
        // again, whose spacing or key order could differ. The claims are parsed only once it
        // matches.
        if (!constantTimeEquals(*signature, hmac(token.substr(0, second), secret))) return std::nullopt;
        auto claims = nlohmann::json::parse(*body);
        if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number()) return std::nullopt;
        // The token ends at the second exp names: with exp 100 it holds at 99 and no longer at
        // 100.
        if (claims["exp"].get<double>() <= static_cast<double>(nowSeconds)) return std::nullopt;
        return claims;
    } catch (const nlohmann::json::exception&) {
        // Malformed JSON, or an alg that is not a string, ends here as an invalid token.
        return std::nullopt;
    }
}

std::string sha256Hex(const std::string& text) {
    return textOf(QCryptographicHash::hash(bytesOf(text), QCryptographicHash::Sha256).toHex());
}

std::string sha256Base64Url(const std::string& text) {
    return base64Url(textOf(QCryptographicHash::hash(bytesOf(text), QCryptographicHash::Sha256)));
}

std::string derivedToken(const std::string& purpose, const std::string& from, const std::string& secret) {
    // The purpose is part of the hashed text, so one `from` gives different tokens for different
    // purposes.
    return base64Url(hmac(purpose + ":" + from, secret));
}

std::string randomToken(int bytes) {
    // 32 bytes come out as 43 characters, since the padding is left off.
    std::string raw(static_cast<std::size_t>(bytes), '\0');
    auto* generator = QRandomGenerator::system();
    for (auto& c : raw) c = static_cast<char>(generator->bounded(256));
    return base64Url(raw);
}

std::string randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

} // namespace zarid::jwt
