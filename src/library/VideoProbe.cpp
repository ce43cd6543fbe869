/*
 * Works out a video's display shape from its container. The container is opened, the first real
 * video stream is picked, and the streams are probed only if the header left the track or its size
 * unknown. The coded size then goes through the display matrix, and the ratio of the two results
 * is returned. Errors from opening or probing are logged; a file without a usable track gives none
 * silently.
 */
#include "library/VideoProbe.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "core/Log.hpp"

namespace zarid {

namespace {

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void logFailure(const std::filesystem::path& file, const std::string& why) {
    log::error("PhotoLibrary",
               "Failed to read video aspect for " + log::priv(file.filename().string()) + ": " + log::priv(why));
}

} // namespace

std::optional<double> videoAspectRatio(const std::filesystem::path& file) {
    AVFormatContext* format = nullptr;
    if (const int rc = avformat_open_input(&format, file.c_str(), nullptr, nullptr); rc < 0) {
        logFailure(file, avErrorText(rc));
        return std::nullopt;
    }
    // Declared once the open has succeeded, since avformat_open_input frees its context on
    // failure; from here each return closes the file.
    struct Closer {
        AVFormatContext*& f;
        ~Closer() { avformat_close_input(&f); }
    } closer{format};

    // Cover art is stored as a video stream too, flagged as an attached picture, and would give
    // the wrong shape.
    auto firstVideo = [&]() -> AVStream* {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return s;
        }
        return nullptr;
    };
    AVStream* stream = firstVideo();
    // Containers whose header does not give the size need the streams probed.
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0) {
        if (const int rc = avformat_find_stream_info(format, nullptr); rc < 0) {
            logFailure(file, avErrorText(rc));
            return std::nullopt;
        }
        // Probing can add streams the header did not announce, so the choice is made again.
        stream = firstVideo();
    }
    if (!stream) return std::nullopt;

    const double w = stream->codecpar->width, h = stream->codecpar->height;
    double a = 1, b = 0, c = 0, d = 1;
    std::size_t size = 0;
    const std::uint8_t* side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (side && size >= 9 * sizeof(std::int32_t)) {
        // Row-major 3×3, linear part in 16.16 fixed point:
        // x' = a·x + c·y, y' = b·x + d·y.
        const auto* m = reinterpret_cast<const std::int32_t*>(side);
        a = m[0] / 65536.0;
        b = m[1] / 65536.0;
        c = m[3] / 65536.0;
        d = m[4] / 65536.0;
    }
    // A quarter turn swaps the sides: with a = d = 0, b = 1, c = -1, a 1920×1080 track gives -1080
    // and 1920, so 0.5625 once fabs drops the sign.
    const double w2 = a * w + c * h, h2 = b * w + d * h;
    if (!std::isfinite(w2) || !std::isfinite(h2) || w2 == 0 || h2 == 0) return std::nullopt;
    return std::fabs(w2 / h2);
}

unsigned defaultVideoProbeConcurrency() {
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 4 : cores;
}

} // namespace zarid
