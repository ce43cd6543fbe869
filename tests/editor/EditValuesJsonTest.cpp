// JSON forms of the edit values as the folder sidecar stores them.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Json.hpp"
#include "edit/ApplyMode.hpp"
#include "edit/AspectRatio.hpp"
#include "edit/BatchState.hpp"
#include "edit/CropState.hpp"
#include "edit/EffectsState.hpp"
#include "edit/LevelsState.hpp"
#include "edit/PendingEdit.hpp"

using namespace zarid;
using json::Json;

namespace {

// Ten degrees in radians, pi / 18. Stored angles are in radians, and the clamped rows below
// compare with this value exactly.
constexpr double kStraightenLimit = 0.17453292519943295;

// Returns the message so that a test can compare it. Only DecodeError is caught: any other
// exception leaves the function and fails the test, which keeps the error type part of what is
// checked.
std::string decodeError(const std::function<void()>& f) {
    try {
        f();
    } catch (const json::DecodeError& e) {
        return e.what();
    }
    // A marker instead of an empty text, so that a missing error cannot be mistaken for an error
    // without a message.
    return "<no error>";
}

// Gives a crop with as many fields as possible away from their defaults, so that a key lost in
// writing or reading shows up. It has to be normalised already, because fromJson clamps what it
// reads and would otherwise return a different crop.
CropState sampleCrop() {
    CropState c = CropState::forPhoto(6000, 4000);
    c.rotation90 = 1;
    c.angle = 0.05;
    c.flipH = true;
    c.aspect = AspectRatio::makeFixed(3, 2);
    c.aspectLocked = false;
    // 1800 x 1200 agrees with the 3:2 aspect and lies within the turned frame of 4000 x 6000.
    c.cropPixels = Rect{{500, 1000}, {1800, 1200}};
    c.imagePanOffset = {3, -4};
    // Stored crops are normalised values.
    c.clampCropRect(false);
    // Comes after the rectangle has been clamped, because the room for panning depends on the
    // crop's size and place.
    c.imagePanOffset = c.clampPanOffset(c.imagePanOffset);
    return c;
}

// Equal up to the last bit of the pan offset, which the pan clamp's turn
// into the image's axes and back may move.
void expectSameCrop(const CropState& a, const CropState& b) {
    // Copies, so that the pan offsets can be blanked once they have been compared with a
    // tolerance. The remaining fields are then compared exactly.
    CropState a2 = a, b2 = b;
    EXPECT_NEAR(a.imagePanOffset.x, b.imagePanOffset.x, 1e-9);
    EXPECT_NEAR(a.imagePanOffset.y, b.imagePanOffset.y, 1e-9);
    a2.imagePanOffset = b2.imagePanOffset = {};
    EXPECT_TRUE(a2 == b2);
}

} // namespace

// An aspect is an object with one key naming the case; a fixed one holds its sides under "_0" and
// "_1". The same text is used for writing and reading, so the two directions cannot drift apart
// together.
TEST(AspectRatioJson, OneKeyFormsRoundTrip) {
    struct Case {
        AspectRatio value;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {AspectRatio::makeFree(), R"({"free":{}})", "Free"},
        {AspectRatio::makeOriginal(), R"({"original":{}})", "Original"},
        {AspectRatio::makeFixed(3, 2), R"({"fixed":{"_0":3,"_1":2}})", "3:2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::write(c.value.toJson()), c.text);
        EXPECT_EQ(AspectRatio::fromJson(json::parse(c.text)), c.value);
        EXPECT_EQ(c.value.label(), c.label);
    }
    EXPECT_NE(AspectRatio::makeFixed(3, 2), AspectRatio::makeFixed(2, 3));
    // Equal values must hash equally, or lookups in unordered containers would miss them.
    // Different values may share a hash, so that is not tested.
    EXPECT_EQ(std::hash<AspectRatio>()(AspectRatio::makeFixed(4, 5)), std::hash<AspectRatio>()(AspectRatio::makeFixed(4, 5)));
}

// No known key, two known keys and a single unknown key all give the same message, since what is
// checked is that exactly one known case is present.
TEST(AspectRatioJson, RejectsMalformedObjects) {
    EXPECT_EQ(decodeError([] { AspectRatio::fromJson(json::parse(R"({})")); }), json::kEnumKeyCountMessage);
    EXPECT_EQ(decodeError([] { AspectRatio::fromJson(json::parse(R"({"free":{},"original":{}})")); }),
              json::kEnumKeyCountMessage);
    EXPECT_EQ(decodeError([] { AspectRatio::fromJson(json::parse(R"({"square":{}})")); }), json::kEnumKeyCountMessage);
    // These have a wrong shape rather than a wrong number of cases: a side missing, a side that is
    // not a whole number, a bare string, and a payload that is no object. The error type is fixed
    // here, the wording is not.
    for (const char* text : {R"({"fixed":{"_0":3}})", R"({"fixed":{"_0":1.5,"_1":2}})", R"("free")", R"({"free":true})"})
        EXPECT_THROW(AspectRatio::fromJson(json::parse(text)), json::DecodeError) << text;
    // Keys that name no case are not counted.
    EXPECT_EQ(AspectRatio::fromJson(json::parse(R"({"free":{},"note":1})")), AspectRatio::makeFree());
}

TEST(CropStateJson, WritesAllTenKeysAndRoundTrips) {
    const CropState c = sampleCrop();
    const Json j = c.toJson();
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(json::write(j["cropPixels"]), json::write(json::encodeRect(c.cropPixels)));
    // A rectangle is stored as nested pairs, [[x, y], [width, height]], not as an object or a flat
    // list of four.
    EXPECT_TRUE(j["cropPixels"].is_array() && j["cropPixels"][0].is_array());
    EXPECT_EQ(json::decodePoint(j["imagePanOffset"]), c.imagePanOffset);
    EXPECT_EQ(j["rotation90"], 1);
    EXPECT_EQ(j["flipH"], true);
    EXPECT_EQ(json::write(j["aspect"]), R"({"fixed":{"_0":3,"_1":2}})");
    // Goes through text and not just the JSON value, so number formatting is part of the round
    // trip.
    expectSameCrop(CropState::fromJson(json::parse(json::write(j))), c);
}

// Values of the right type but out of range are repaired, not refused. Turns are taken modulo 4
// into 0 to 3; as % keeps the sign in C++, -1 needs an extra step to read as 3. For the crop at
// (5000, -300) of 9000 x 1000, the width is first cut to 6000, which leaves x = 0 as the one
// possible place, while the height of 1000 is kept.
TEST(CropStateJson, TolerantDecodeTable) {
    struct Case {
        const char* name;
        const char* text;
        // A function and not an expected crop, because some rows can state a whole result and
        // others just a property such as being finite.
        std::function<void(const CropState&)> check;
    };
    const Case cases[] = {
        {"sizes only give the untouched crop", R"({"sourceWidth":6000,"sourceHeight":4000})",
         [](const CropState& c) { EXPECT_EQ(c, CropState::forPhoto(6000, 4000)); }},
        {"missing rectangle uses the stored sizes, not swapped", R"({"sourceWidth":600,"sourceHeight":400,"rotation90":1})",
         [](const CropState& c) {
             // The (0,0,600,400) rectangle is then fitted into the 400x600 frame.
             EXPECT_EQ(c.cropPixels, (Rect{{0, 0}, {400, 400}}));
         }},
        {"rotation 7 reads as 3", R"({"sourceWidth":10,"sourceHeight":10,"rotation90":7})",
         [](const CropState& c) { EXPECT_EQ(c.rotation90, 3); }},
        {"rotation -2 reads as 2", R"({"sourceWidth":10,"sourceHeight":10,"rotation90":-2})",
         [](const CropState& c) { EXPECT_EQ(c.rotation90, 2); }},
        {"rotation -1 reads as 3", R"({"sourceWidth":10,"sourceHeight":10,"rotation90":-1})",
         [](const CropState& c) { EXPECT_EQ(c.rotation90, 3); }},
        {"angle 0.5 clamps to the limit", R"({"sourceWidth":100,"sourceHeight":100,"angle":0.5})",
         [](const CropState& c) { EXPECT_EQ(c.angle, kStraightenLimit); }},
        {"angle -1 clamps to minus the limit", R"({"sourceWidth":100,"sourceHeight":100,"angle":-1})",
         [](const CropState& c) { EXPECT_EQ(c.angle, -kStraightenLimit); }},
        {"empty frame empties any rectangle",
         R"({"sourceWidth":0,"sourceHeight":0,"cropPixels":[[10,20],[300,400]]})",
         [](const CropState& c) { EXPECT_EQ(c.cropPixels, (Rect{{0, 0}, {0, 0}})); }},
        {"a crop outside the frame is pulled in without re-centring",
         R"({"sourceWidth":6000,"sourceHeight":4000,"cropPixels":[[5000,-300],[9000,1000]]})",
         [](const CropState& c) { EXPECT_EQ(c.cropPixels, (Rect{{0, 0}, {6000, 1000}})); }},
        {"a pan with a full-frame crop clamps to zero",
         R"({"sourceWidth":6000,"sourceHeight":4000,"imagePanOffset":[50,-80]})",
         [](const CropState& c) { EXPECT_EQ(c.imagePanOffset, (Point{0, 0})); }},
        {"absurd but finite rectangle is normalised",
         R"({"sourceWidth":6000,"sourceHeight":4000,"cropPixels":[[-1e300,1e300],[1e308,-1e308]]})",
         [](const CropState& c) { EXPECT_EQ(c.cropPixels, (Rect{{0, 0}, {6000, 4000}})); }},
        {"absurd pan is clamped",
         R"({"sourceWidth":6000,"sourceHeight":4000,"angle":0.1,"cropPixels":[[2000,1000],[1000,1000]],"imagePanOffset":[1.7e308,1.7e308]})",
         [](const CropState& c) {
             EXPECT_TRUE(isFinite(c.imagePanOffset));
             // Clamping the result once more must not move it, which shows that the decoded pan
             // already lies within its bounds.
             EXPECT_EQ(c.clampPanOffset(c.imagePanOffset).x, c.imagePanOffset.x);
         }},
        {"fixed aspect with a zero side reads as free",
         R"({"sourceWidth":6000,"sourceHeight":4000,"aspect":{"fixed":{"_0":0,"_1":2}},"cropPixels":[[10,10],[100,100]]})",
         [](const CropState& c) {
             EXPECT_TRUE(c.aspect.isFree());
             // Besides the aspect turning free, the sides of 100 are raised to 200 while the
             // origin stays at (10, 10).
             EXPECT_EQ(c.cropPixels, (Rect{{10, 10}, {200, 200}}));
         }},
        {"fixed aspect with a negative side reads as free",
         R"({"sourceWidth":6000,"sourceHeight":4000,"aspect":{"fixed":{"_0":-3,"_1":2}}})",
         [](const CropState& c) {
             EXPECT_TRUE(c.aspect.isFree());
             EXPECT_TRUE(isFinite(c.cropPixels));
         }},
        {"unknown keys are ignored", R"({"sourceWidth":6000,"sourceHeight":4000,"zoom":3})",
         [](const CropState& c) { EXPECT_EQ(c, CropState::forPhoto(6000, 4000)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(CropState::fromJson(json::parse(c.text)));
    }
}

// The counterpart to the tolerant table: missing or implausible sizes, wrong types and non-finite
// numbers are refused. Sizes are not repaired, because the other fields are clamped against them.
TEST(CropStateJson, RefusedInputs) {
    const char* cases[] = {
        R"({"sourceHeight":4000})",                                // missing width
        R"({"sourceWidth":6000})",                                 // missing height
        R"({"sourceWidth":"6000","sourceHeight":4000})",           // wrong type
        R"({"sourceWidth":-1,"sourceHeight":4000})",               // negative size
        R"({"sourceWidth":1e7,"sourceHeight":4000})",              // absurd size
        R"({"sourceWidth":1e999,"sourceHeight":4000})",            // not finite
        R"({"sourceWidth":6000,"sourceHeight":4000,"angle":1e999})",
        R"({"sourceWidth":6000,"sourceHeight":4000,"rotation90":1.5})",
        R"({"sourceWidth":6000,"sourceHeight":4000,"cropPixels":[1,2,3,4]})",
        R"({"sourceWidth":6000,"sourceHeight":4000,"flipH":1})",
    };
    for (const char* text : cases) {
        bool threw = false;
        try {
            // Parsing stands inside the try as well, so a text refused while being read, as 1e999
            // may be, counts the same as one refused while being decoded. Both have to raise
            // DecodeError.
            CropState::fromJson(json::parse(text));
        } catch (const json::DecodeError&) {
            threw = true;
        }
        EXPECT_TRUE(threw) << text;
    }
}

// Unlike the effects, light values have no defaults on reading: a missing key is an error, not a
// zero.
TEST(LevelsStateJson, AllElevenKeysWrittenAndRequired) {
    LevelsState l;
    l.exposure = 0.5;
    l.vibrance = -12;
    l.manualCurve = {{0, 0.1}, {1, 0.9}};
    const Json j = l.toJson();
    EXPECT_EQ(j.size(), 11u);
    EXPECT_EQ(json::write(j["manualCurve"]), "[[0,0.1],[1,0.9]]");
    EXPECT_EQ(LevelsState::fromJson(j), l);

    for (const char* key : {"exposure", "tint", "manualCurve"}) {
        // Works on a fresh copy so that just one key is absent at a time and the failure can be
        // put down to it.
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(LevelsState::fromJson(missing), json::DecodeError) << key;
    }
    // Values are taken as they are, without clamping.
    Json big = j;
    big["contrast"] = 1000;
    EXPECT_EQ(LevelsState::fromJson(big).contrast, 1000);
}

// An empty object gives the default effects. Those defaults are not all zero: radius, warmth,
// roughness and feather start at 50, so reading a missing key as 0 would be wrong.
TEST(EffectsStateJson, EveryKeyOptionalWithDefaults) {
    const EffectsState d = EffectsState::fromJson(json::parse("{}"));
    EXPECT_EQ(d, EffectsState{});
    EXPECT_EQ(d.sharpnessRadius, 50);
    EXPECT_EQ(d.halationWarmth, 50);
    EXPECT_EQ(d.grainRoughness, 50);
    EXPECT_EQ(d.vignetteFeather, 50);
    EXPECT_EQ(d.grainSize, 0);

    const EffectsState partial = EffectsState::fromJson(json::parse(R"({"grainAmount":30,"vignetteFeather":10})"));
    EXPECT_EQ(partial.grainAmount, 30);
    EXPECT_EQ(partial.vignetteFeather, 10);
    // A key that is absent keeps its default even when others are present.
    EXPECT_EQ(partial.sharpnessRadius, 50);

    EffectsState e;
    e.blackMist = 7;
    e.grainSize = 3;
    const Json j = e.toJson();
    EXPECT_EQ(j.size(), 11u);
    EXPECT_EQ(EffectsState::fromJson(j), e);
    // Optional means that a key may be missing, not that its type is free: a number in quotes is
    // still refused.
    EXPECT_THROW(EffectsState::fromJson(json::parse(R"({"fadeAmount":"1"})")), json::DecodeError);
}

// A folder is stored as a file URL with percent escapes and a closing slash. Reading undoes both:
// "a%C3%A9/" becomes the two UTF-8 bytes C3 A9 after the "a", without the slash. Unknown keys are
// ignored, but two known ones are refused, and so are folders that are not file URLs.
TEST(ApplyModeJson, FormsAndDecodeTable) {
    const ApplyMode exportMode = ApplyMode::exportTo("/home/ann/My Photos/out");
    EXPECT_EQ(json::write(ApplyMode::overwrite().toJson()), R"({"overwrite":{}})");
    // The writer also escapes slashes inside strings, hence the "\/" in the expected text.
    EXPECT_EQ(json::write(exportMode.toJson()), R"({"export":{"targetFolder":"file:\/\/\/home\/ann\/My%20Photos\/out\/"}})");
    EXPECT_EQ(ApplyMode::fromJson(exportMode.toJson()), exportMode);

    struct Case {
        const char* text;
        std::optional<ApplyMode> expected; // nullopt: fails
        // Null where the exact wording is left open and any DecodeError will do; it is filled in
        // when the number of known keys is at fault.
        const char* message;
    };
    const Case cases[] = {
        {R"({"overwrite":{}})", ApplyMode::overwrite(), nullptr},
        {R"({"overwrite":{"x":1}})", ApplyMode::overwrite(), nullptr},
        {R"({"overwrite":{},"other":5})", ApplyMode::overwrite(), nullptr},
        {R"({"export":{"targetFolder":"file:///tmp/a%C3%A9/"}})", ApplyMode::exportTo("/tmp/a\xC3\xA9"), nullptr},
        {R"({"overwrite":{},"export":{"targetFolder":"file:///tmp/"}})", std::nullopt, json::kEnumKeyCountMessage},
        {R"({})", std::nullopt, json::kEnumKeyCountMessage},
        {R"({"other":{}})", std::nullopt, json::kEnumKeyCountMessage},
        {R"({"overwrite":1})", std::nullopt, nullptr},
        {R"({"export":{}})", std::nullopt, nullptr},
        {R"({"export":{"targetFolder":"https://example.com/x"}})", std::nullopt, nullptr},
        {R"({"export":{"targetFolder":"relative/path"}})", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected) {
            EXPECT_EQ(ApplyMode::fromJson(json::parse(c.text)), *c.expected);
        } else {
            const std::string message = decodeError([&] { ApplyMode::fromJson(json::parse(c.text)); });
            // Needed for the rows without a message, where this is the only check that reading
            // failed at all.
            EXPECT_NE(message, "<no error>");
            if (c.message) {
                EXPECT_EQ(message, c.message);
            }
        }
    }
    EXPECT_NE(ApplyMode::exportTo("/a"), ApplyMode::exportTo("/b"));
    EXPECT_NE(ApplyMode::exportTo("/a"), ApplyMode::overwrite());
}

TEST(BatchStateJson, RoundTripAndRequiredKeys) {
    BatchState b;
    // The quarter second is exactly representable in binary, so both the written text and the
    // value read back can be compared without a tolerance.
    b.startedAt = Date{787654321.25};
    b.mode = ApplyMode::exportTo("/srv/export");
    b.totalImages = 42;
    b.sourceFolder = "/home/ann/Photos";
    const Json j = b.toJson();
    EXPECT_EQ(json::write(j["startedAt"]), "787654321.25");
    // Compares the JSON value and not the written text, so the slashes appear here without the
    // writer's escapes.
    EXPECT_EQ(j["sourceFolder"], "file:///home/ann/Photos/");
    const BatchState back = BatchState::fromJson(json::parse(json::write(j)));
    EXPECT_EQ(back.startedAt, b.startedAt);
    EXPECT_EQ(back.mode, b.mode);
    EXPECT_EQ(back.totalImages, 42);
    EXPECT_EQ(back.sourceFolder, b.sourceFolder);
    // None of these has a default, so a batch record that has lost one of them is refused as a
    // whole.
    for (const char* key : {"startedAt", "mode", "totalImages", "sourceFolder"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(BatchState::fromJson(missing), json::DecodeError) << key;
    }
}

TEST(PendingEditJson, RoundTripRequiredKeysAndHealClamp) {
    PendingEdit p;
    p.crop = sampleCrop();
    p.levels.shadows = 20;
    p.effects.grainAmount = 15;
    // The spot lies well inside the photo with a small radius, so the clamp on reading has nothing
    // to change and the spot must come back equal.
    p.heal.spots.push_back(HealSpot{{100, 200}, 12, {150, 260}, 0.8, Uuid::random()});
    p.lastModified = Date{700000000};
    const Json j = p.toJson();
    EXPECT_EQ(j.size(), 5u);
    const PendingEdit back = PendingEdit::fromJson(json::parse(json::write(j)));
    // The crop goes through the tolerant comparison because of its pan offset; the other parts
    // must match exactly.
    expectSameCrop(back.crop, p.crop);
    EXPECT_EQ(back.levels, p.levels);
    EXPECT_EQ(back.heal, p.heal);
    EXPECT_EQ(back.effects, p.effects);
    EXPECT_EQ(back.lastModified, p.lastModified);
    for (const char* key : {"crop", "levels", "heal", "effects", "lastModified"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(PendingEdit::fromJson(missing), json::DecodeError) << key;
    }

    // Spots are held inside the photo the crop records (6000 x 4000).
    Json wild = j;
    // Limits come from the photo's stored size, not from the turned frame: the crop has one
    // quarter turn, yet y = 9000 is cut to 4000 and not to 6000. The x of -50 goes to 0.
    wild["heal"]["spots"][0]["center"] = Json::array({-50, 9000});
    // Cut to 6000, the longer side of the photo.
    wild["heal"]["spots"][0]["radius"] = 60000;
    const PendingEdit clamped = PendingEdit::fromJson(wild);
    // Stops the test here if the spot was dropped, because the next lines index into the list.
    ASSERT_EQ(clamped.heal.spots.size(), 1u);
    EXPECT_EQ(clamped.heal.spots[0].center, (Point{0, 4000}));
    EXPECT_EQ(clamped.heal.spots[0].radius, 6000);
}

TEST(CropStateJson, StoredCropIsByteStableAcrossReloads) {
    // A straightened crop with a pan offset inside its bounds: reading and
    // writing it again must give the same bytes every time.
    CropState c = CropState::forPhoto(6000, 4000);
    c.setAngle(0.07);
    // Values that need all their digits. A writer that rounded to fewer would change them on the
    // first save.
    c.imagePanOffset = {3.0000000000000004, -1.2345678901234567};
    // Applies the clamp that reading applies, before the first save, so the reloads start from a
    // value that is already within bounds.
    c.imagePanOffset = c.clampPanOffset(c.imagePanOffset);
    const std::string first = json::write(c.toJson());
    std::string text = first;
    // Each pass reads the text the one before it wrote, so a shift of a single bit per reload
    // would add up and show.
    for (int i = 0; i < 5; ++i) text = json::write(CropState::fromJson(json::parse(text)).toJson());
    EXPECT_EQ(text, first);
    // Exact, in contrast to expectSameCrop: for this offset, which is within its bounds, not even
    // the last bit may change.
    EXPECT_EQ(CropState::fromJson(json::parse(first)).imagePanOffset, c.imagePanOffset);
}
