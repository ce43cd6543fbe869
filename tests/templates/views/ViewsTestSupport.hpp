#pragma once
// Shared pieces of the template view tests: photos written as JPEG files, a
// document that loads one, and waiting on the event loop.
#include <QCoreApplication>
#include <QImage>
#include <QUrl>

#include <filesystem>
#include <functional>

#include "editor/services/ImageDocument.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "ui/UiSetup.hpp"

namespace zarid::test {

// A JPEG of four coloured quadrants.
inline std::filesystem::path writeQuadrantJpeg(const std::filesystem::path& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            img.setPixelColor(x, y, !right && !bottom ? QColor(220, 40, 40)
                                    : right && !bottom ? QColor(40, 200, 60)
                                    : !right && bottom ? QColor(40, 60, 210)
                                                       : QColor(230, 210, 40));
        }
    img.save(QString::fromStdString(path.string()), "JPG", 95);
    return path;
}

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return QmlHarness::waitFor(condition, timeoutMs);
}

inline bool loadDocument(ImageDocument& document, const std::filesystem::path& file) {
    document.load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    return waitUntil([&] { return document.hasImage() && !document.isLoading(); });
}

} // namespace zarid::test
