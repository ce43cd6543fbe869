/*
 * Builds the names under which thumbnails are stored and recognises such names again. A photo's
 * URL text, modification time and byte size are joined into one string, and the lowercase hex
 * SHA-256 of that string is the key. A photo whose time or size changes therefore gets a new key,
 * with no need to compare its contents. The exact text matters: any change to how a part is
 * formatted changes the keys and leaves existing thumbnails unmatched. The parser accepts the same
 * 64 digits, followed by an optional size suffix and the extension.
 */
#include "library/ThumbnailKey.hpp"

#include "core/FileUrl.hpp"
#include "core/Numbers.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <sys/stat.h>

namespace zarid {

namespace {

// FIPS 180-4 SHA-256.
class Sha256 {
public:
    // May be called repeatedly with pieces of any length. Bytes collect in block_, and each full
    // 64 is compressed at once, so blockSize_ is below 64 between calls.
    void update(const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            block_[blockSize_++] = data[i];
            if (blockSize_ == 64) {
                compress();
                blockSize_ = 0;
            }
        }
        bits_ += static_cast<std::uint64_t>(size) * 8;
    }

    // Pads the message and returns the digest. The padding goes through update and alters the
    // state, so an object serves for one message only.
    std::array<std::uint8_t, 32> finish()
    {
        // Saved first because the padding calls below also add to bits_, while the standard wants
        // the length of the message alone.
        const std::uint64_t bits = bits_;
        const std::uint8_t pad = 0x80;
        // One 0x80 byte, then zeros until 56 bytes are filled, leaving 8 for the length. The 3
        // bytes of "abc" take 52 zeros; a 60-byte tail runs over into a second block.
        update(&pad, 1);
        const std::uint8_t zero = 0;
        while (blockSize_ != 56) update(&zero, 1);
        std::uint8_t length[8];
        // Big-endian, as the standard requires: for "abc" the length is 24 bits, so the last byte
        // is 0x18. Appending these 8 bytes fills the block and triggers the final compress.
        for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        update(length, 8);
        std::array<std::uint8_t, 32> out{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
        return out;
    }

private:
    // n must stay within 1 to 31, since a shift by 32 is undefined; the calls below use 2 to 25.
    static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void compress()
    {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t(block_[i * 4]) << 24) | (std::uint32_t(block_[i * 4 + 1]) << 16)
                | (std::uint32_t(block_[i * 4 + 2]) << 8) | std::uint32_t(block_[i * 4 + 3]);
        // Stretches the 16 words of the block to 64, one for each round.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t ch = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + ch + k[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + maj;
            // The order matters: each variable takes its neighbour's value before that neighbour
            // is overwritten.
            h = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        // Adding to the previous state, modulo 2^32, chains each block to all those before it.
        h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d; h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
    }

    std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block_[64] = {};
    std::size_t blockSize_ = 0;
    std::uint64_t bits_ = 0;
};

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

std::optional<FileIdentity> readFileIdentity(const std::filesystem::path& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link has the time and size of its target.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileIdentity identity;
    identity.modificationTime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    return identity;
}

std::string thumbnailUrlText(const std::filesystem::path& photo)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(photo, ec);
    // If the path cannot be made absolute, it is used as given rather than failing.
    return fileUrlFromPath(ec ? photo : absolute, false);
}

std::string formatModificationTime(double seconds)
{
    // Plain notation below 2^53 (every real modification time), as Swift
    // prints a Double; exponent notation only beyond that.
    const double magnitude = seconds < 0 ? -seconds : seconds;
    // Written as a negated comparison so that NaN also takes this branch. Zero is exempt from the
    // lower limit and is printed in plain form.
    if (!(magnitude < 9007199254740992.0) || (magnitude != 0 && magnitude < 1e-4)) return formatShortest(seconds);
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    if (ec != std::errc()) return formatShortest(seconds);
    std::string text(buf, end);
    // Whole seconds keep a fraction: 1700000000 becomes "1700000000.0", while 1700000000.5 stays
    // as it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string thumbnailKey(std::string_view urlText, double modificationTime, std::uint64_t size)
{
    std::string text(urlText);
    // The hashed text looks like "<url>:1700000000.5:2048". The URL may contain colons itself, but
    // the last two fields never do, so the parts cannot run into each other.
    text += ':';
    text += formatModificationTime(modificationTime);
    text += ':';
    text += std::to_string(size);
    return sha256Hex(text);
}

std::string sha256Hex(std::string_view data)
{
    Sha256 hash;
    hash.update(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : hash.finish()) {
        // High half first, so byte 0xab becomes "ab".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool parseThumbnailFileName(std::string_view name, std::string* key)
{
    // 68 is 64 digits plus the 4 characters of the extension; this check also keeps the substr
    // calls within range.
    if (name.size() < 68 || name.substr(name.size() - 4) != ".jpg") return false;
    const std::string_view stem = name.substr(0, name.size() - 4);
    const std::string_view digits = stem.substr(0, 64);
    // Uppercase digits are refused because sha256Hex writes only lowercase ones.
    for (char c : digits)
        if (!isLowerHex(c)) return false;
    const std::string_view suffix = stem.substr(64);
    if (!suffix.empty() && suffix != "-300" && suffix != "-600") return false;
    // Written only on success; callers that just want the yes or no may pass null.
    if (key) *key = std::string(digits);
    return true;
}

} // namespace zarid
