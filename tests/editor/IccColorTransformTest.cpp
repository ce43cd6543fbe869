/*
 * Checks that an ICC profile yields a transform only when the pixels need converting, and that
 * colours survive the trip into linear sRGB and back. The wide-gamut transform is first called
 * directly on two pixels, then handed to a render as both its input and its output conversion.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <vector>

#include "editor/IccColorTransform.hpp"
#include "editor/RenderContext.hpp"
#include "support/WideGamutProfile.hpp"

namespace zarid {
namespace {

using test::srgbProfile;
using test::wideGamutProfile;

TEST(IccColorTransform, SrgbAndUnusableProfilesNeedNoTransform) {
    EXPECT_EQ(IccColorTransform::fromIccProfile({}), nullptr);
    EXPECT_EQ(IccColorTransform::fromIccProfile({1, 2, 3, 4}), nullptr);
    EXPECT_EQ(IccColorTransform::fromIccProfile(srgbProfile()), nullptr);
}

TEST(IccColorTransform, WideGamutColoursSurviveIntoLinearSrgbAndBack) {
    auto t = IccColorTransform::fromIccProfile(wideGamutProfile());
    ASSERT_NE(t, nullptr);
    const std::uint8_t green[8] = {0, 255, 0, 255, 128, 128, 128, 255};
    float linear[8];
    // The count is in pixels: 2 covers eight bytes in and eight floats out.
    t->toLinear(green, linear, 2);
    // Adobe RGB green lies outside sRGB: red goes negative, nothing clips.
    EXPECT_LT(linear[0], -0.05f);
    EXPECT_GT(linear[1], 0.9f);
    EXPECT_FLOAT_EQ(linear[3], 1.0f);
    // Mid grey stays neutral.
    EXPECT_NEAR(linear[4], linear[5], 1e-3);
    EXPECT_NEAR(linear[5], linear[6], 1e-3);
    std::uint8_t back[8];
    t->fromLinear(linear, back, 2);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(back[i], green[i], 1) << i;
}

TEST(IccColorTransform, RenderingInAndOutOfTheProfileKeepsTheBytes) {
    auto t = IccColorTransform::fromIccProfile(wideGamutProfile());
    ASSERT_NE(t, nullptr);
    auto image = std::make_shared<Rgba8Image>(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            // The steps stop at 240 and 224, so neither gradient wraps past 255.
            p[0] = std::uint8_t(x * 16);
            p[1] = std::uint8_t(y * 32);
            p[2] = 90;
            p[3] = 255;
        }
    // The same transform decodes the source and encodes the result, so with no effects in between
    // a byte may differ only by rounding.
    auto out = RenderContext().render(RenderImage::fromRgba8(image, t), nullptr, t.get());
    ASSERT_TRUE(out.has_value());
    for (std::size_t i = 0; i < out->bytes().size(); ++i) EXPECT_NEAR(out->bytes()[i], image->bytes()[i], 1) << i;
}

} // namespace
} // namespace zarid
