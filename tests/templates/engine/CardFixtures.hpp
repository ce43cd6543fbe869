#pragma once
// Generated photos, a camera-body picture, metadata and captions for card
// tests and benchmarks (no test framework needed).
#include <QImage>

#include <algorithm>
#include <string>

#include "metadata/ImageMetadata.hpp"
#include "templates/TemplateRecipeMatch.hpp"
#include "templates/engine/CardImage.hpp"

namespace zarid::test {

// Four coloured quadrants (red, green / blue, yellow) of w × h.
inline CardImage quadrantPhoto(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            QColor c = !right && !bottom ? QColor(220, 40, 40)
                       : right && !bottom ? QColor(40, 200, 60)
                       : !right && bottom ? QColor(40, 60, 210)
                                          : QColor(230, 210, 40);
            img.setPixelColor(x, y, c);
        }
    return CardImage::fromQImage(img);
}

// A camera-body picture of w × h: a transparent surround, a dark body with
// a grey lens in the middle, a red mark in its top left.
inline CardImage bodyPicture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = h / 5; y < h * 4 / 5; ++y)
        for (int x = w / 10; x < w * 9 / 10; ++x) {
            const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::min(w, h) / 4.0;
            QColor c = dx * dx + dy * dy < r * r ? QColor(150, 150, 150) : QColor(30, 30, 30);
            if (x < w / 5 && y < h * 3 / 10) c = QColor(220, 30, 30);
            img.setPixelColor(x, y, c);
        }
    return CardImage::fromQImage(img);
}

inline ImageMetadata fujifilmMetadata() {
    ImageMetadata m;
    m.cameraMake = "FUJIFILM";
    m.cameraModel = "X-T5";
    m.focalLength = "23 mm";
    m.aperture = "f/2.0";
    m.iso = "ISO 400";
    m.shutterSpeed = "1/250";
    m.exposureBias = "+0.3 EV";
    m.fujifilm = FujifilmSettings{};
    m.fujifilm->filmSimulation = "Classic Chrome";
    return m;
}

// A Ricoh photo with every optional settings row (saturation, hue, filter
// effect, toning, Kelvin): the tallest settings column.
inline ImageMetadata ricohFullMetadata() {
    ImageMetadata m;
    m.cameraMake = "RICOH IMAGING COMPANY, LTD.";
    m.cameraModel = "RICOH GR III";
    m.focalLength = "18 mm";
    m.aperture = "f/2.8";
    m.iso = "ISO 200";
    m.shutterSpeed = "1/500";
    m.exposureBias = "-0.7 EV";
    RicohSettings r;
    r.imageControl = "Positive Film";
    r.saturation = 2;
    r.hue = 0;
    r.key = -1;
    r.contrast = 1;
    r.contrastHighlight = -2;
    r.contrastShadow = 3;
    r.sharpness = 0;
    r.shading = -3;
    r.clarity = 2;
    r.filterEffect = "Red";
    r.toning = "Sepia";
    r.grainEffect = "Weak";
    r.highlightCorrection = "Auto";
    r.shadowCorrection = "Low";
    r.peripheralIllumination = "Off";
    r.noiseReduction = "Auto";
    r.whiteBalance = "Daylight";
    r.whiteBalanceKelvin = 5200;
    r.wbCompensationAB = -1;
    r.wbCompensationGM = 3;
    m.ricoh = r;
    return m;
}

inline TemplateRecipeMatch caption(std::string name = "Kodachrome 64") {
    return {std::move(name), "Ana Silva", "FUJIFILM", std::string("Warm, punchy slide film.")};
}

} // namespace zarid::test
