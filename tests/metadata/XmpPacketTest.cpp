// Rewriting the facts an edit changes inside an XMP packet: only the
// properties the packet holds, every other property kept, and the packet's
// own bytes whenever nothing changes or it cannot be rewritten.
#include "metadata/XmpPacket.hpp"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zarid {
namespace {

using XmpPacket::Outcome;

// The attributes land inside the rdf:Description start tag and the elements in its body, after the
// tiff, exif, dc and xmp prefixes are declared, so a case can use those prefixes and can hold the
// same property in either form. The creator and rights entries are in each packet as bystanders
// that a rewrite must carry over.
std::string packetWith(const std::string& attributes, const std::string& elements = {}) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
           " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" " +
           attributes + ">" + elements +
           "<dc:creator><rdf:Seq><rdf:li>Ada</rdf:li></rdf:Seq></dc:creator>"
           "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">CC BY 4.0</rdf:li></rdf:Alt></dc:rights>"
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// Flattens a packet to key and text, so two packets compare by content and not by layout or by
// attribute versus element form.
std::map<std::string, std::string> properties(const std::string& packet) {
    Exiv2::XmpData data;
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(Exiv2::XmpParser::decode(data, packet), 0);
    std::map<std::string, std::string> out;
    for (const auto& d : data) out[d.key()] = d.toString();
    return out;
}

TEST(XmpPacketTest, RewritesTheFactsThePacketHoldsAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        std::string packet;
        // nullopt asks for the orientation to be left as it is. The lossless case then omits it
        // from the expected properties, so the final comparison demands that it is still 6.
        std::optional<std::uint16_t> orientation;
        std::map<std::string, std::string> expected; // the rewritten properties
    };
    const std::string all = "tiff:Orientation=\"6\" tiff:ImageWidth=\"6000\" tiff:ImageLength=\"4000\" "
                            "exif:PixelXDimension=\"6000\" exif:PixelYDimension=\"4000\" xmp:Rating=\"4\"";
    const std::vector<Case> cases = {
        {"attributes, full render", packetWith(all), 1,
         {{"Xmp.tiff.Orientation", "1"}, {"Xmp.tiff.ImageWidth", "3000"}, {"Xmp.tiff.ImageLength", "2000"},
          {"Xmp.exif.PixelXDimension", "3000"}, {"Xmp.exif.PixelYDimension", "2000"}}},
        {"attributes, lossless cut keeps the orientation", packetWith(all), std::nullopt,
         {{"Xmp.tiff.ImageWidth", "3000"}, {"Xmp.tiff.ImageLength", "2000"},
          {"Xmp.exif.PixelXDimension", "3000"}, {"Xmp.exif.PixelYDimension", "2000"}}},
        {"elements", packetWith("xmp:Rating=\"4\"", "<tiff:Orientation>8</tiff:Orientation>"
                                                    "<exif:PixelXDimension>6000</exif:PixelXDimension>"),
         1, {{"Xmp.tiff.Orientation", "1"}, {"Xmp.exif.PixelXDimension", "3000"}}},
        {"only some held: none added", packetWith("tiff:ImageLength=\"4000\" xmp:Rating=\"4\""), 1,
         {{"Xmp.tiff.ImageLength", "2000"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case asks for 3000 by 2000, under a limit well above the size of these packets, so
        // the limit plays no part here.
        const auto result = XmpPacket::rewrite(c.packet, {3000, 2000, c.orientation}, 65504);
        ASSERT_EQ(result.outcome, Outcome::rewritten);
        auto before = properties(c.packet);
        auto after = properties(result.packet);
        // Each expected property is checked and then taken out of both maps. What remains is what
        // the rewrite had no business touching.
        for (const auto& [key, value] : c.expected) {
            // A missing key is inserted as an empty string by operator[], so a lost property shows
            // up as a mismatch, and the erase below removes the inserted entry again.
            EXPECT_EQ(after[key], value) << key;
            before.erase(key);
            after.erase(key);
        }
        // Also catches additions: in the last case only ImageLength is held, so a width or
        // orientation written into the packet would be in after and not in before.
        EXPECT_EQ(after, before);
        // Stays behind the map comparison, since operator[] would insert a missing creator and
        // change the map being compared.
        EXPECT_EQ(after["Xmp.dc.creator"], "Ada");
    }
}

TEST(XmpPacketTest, GivesThePacketsOwnBytesWhenItCannotOrNeedNotChange) {
    struct Case {
        const char* name;
        // An empty packet counts as unchanged, not unparsable. A property given both as attribute
        // and as element is refused even though the two values agree.
        std::string packet;
        // The last case allows 200 bytes, fewer than packetWith's fixed text alone, while its
        // orientation does need to go from 6 to 1, so the size is what stops the rewrite.
        std::size_t maxSize;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"no fact held", packetWith("xmp:Rating=\"4\""), 65504, Outcome::unchanged},
        {"facts already right", packetWith("tiff:Orientation=\"1\" tiff:ImageWidth=\"3000\""), 65504,
         Outcome::unchanged},
        {"empty", "", 65504, Outcome::unchanged},
        {"a property twice", packetWith("tiff:Orientation=\"6\"", "<tiff:Orientation>6</tiff:Orientation>"), 65504,
         Outcome::unparsable},
        {"not XML", "<x:xmpmeta><rdf:RDF", 65504, Outcome::unparsable},
        {"rewrite too long", packetWith("tiff:Orientation=\"6\""), 200, Outcome::tooLarge},
    };
    for (const auto& c : cases) {
        const auto result = XmpPacket::rewrite(c.packet, {3000, 2000, 1}, c.maxSize);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // Holds for all three outcomes, so a caller can write result.packet back without looking
        // at the outcome first.
        EXPECT_EQ(result.packet, c.packet) << c.name;
    }
}

TEST(XmpPacketTest, ConcurrentRewritesAgree) {
    // The zz namespace is declared by the packet itself, so the threads also parse and write a
    // prefix outside the ones packetWith supplies.
    const std::string packet = packetWith("tiff:Orientation=\"6\" tiff:ImageWidth=\"6000\" xmlns:zz=\"urn:zz/\" zz:a=\"1\"");
    const auto expected = XmpPacket::rewrite(packet, {30, 20, 1}, 65504);
    // Without this, threads that all got the untouched packet back would agree and prove nothing.
    ASSERT_EQ(expected.outcome, Outcome::rewritten);
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so the increments need no lock. The
    // slots are read after the joins.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                if (XmpPacket::rewrite(packet, {30, 20, 1}, 65504).packet != expected.packet) ++mismatches[t];
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

} // namespace
} // namespace zarid
