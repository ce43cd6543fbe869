#pragma once
// The cropped avatar picture as the JPEG the profile service uploads:
// 512 × 512 pixels (stretched to the square), sRGB, no alpha, quality 0.85,
// no metadata.
#include <QByteArray>
#include <QImage>

#include <exception>
#include <string>

namespace zarid::AvatarEncoder {

struct Error : std::exception {
    enum class Case { contextFailed, encodeFailed };
    Case kind;
    explicit Error(Case c) : kind(c) {}
    const char* what() const noexcept override {
        return kind == Case::contextFailed ? "Couldn't prepare the avatar image (system resources)."
                                           : "Couldn't encode the avatar as JPEG.";
    }
};

// Throws Error.
QByteArray encode(const QImage& picture);

} // namespace zarid::AvatarEncoder
