/*
 * Converts between the 16 bytes of a UUID and its 36-character text, and makes random ones. parse
 * and format share one layout: hyphens before bytes 4, 6, 8 and 10 fall at text positions 8, 13,
 * 18 and 23.
 */
#include "core/Uuid.hpp"

#include <random>

namespace zarid {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string format(const Uuid& u, const char* digits) {
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[u.bytes[i] >> 4];
        out += digits[u.bytes[i] & 0xF];
    }
    return out;
}
} // namespace

std::optional<Uuid> Uuid::parse(std::string_view s) {
    if (s.size() != 36) return std::nullopt;
    Uuid u;
    size_t b = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Reading s[i + 1] stays in range: the length is 36 and the groups between hyphens are of
        // even length, so the last pair starts at 34.
        const int hi = hexValue(s[i]), lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

Uuid Uuid::random() {
    // One engine per thread, seeded on that thread's first call, so no lock is needed.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    Uuid u;
    for (size_t i = 0; i < 16; i += 8) {
        const auto v = engine();
        for (size_t j = 0; j < 8; ++j) u.bytes[i + j] = static_cast<std::uint8_t>(v >> (j * 8));
    }
    // Sets the version digit to 4, then the top two bits of byte 8 to binary 10, so that its first
    // digit is 8, 9, A or B.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::string Uuid::toString() const { return format(*this, "0123456789ABCDEF"); }
std::string Uuid::toLowerString() const { return format(*this, "0123456789abcdef"); }

bool Uuid::isNil() const {
    for (auto b : bytes)
        if (b) return false;
    return true;
}

} // namespace zarid
