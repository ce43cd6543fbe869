// Video poster frames through FFmpeg: the first frame the decoder produces at
// or after the asked time (any distance is accepted), turned by the stream's
// display matrix and fitted into a square box of the tier's size.
#include "library/ThumbnailDecoding.hpp"

#include "core/Log.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace zarid {

namespace {

// FFmpeg's free functions take the address of the pointer and null it. Passing the address of the
// deleter's own parameter is enough, since unique_ptr drops its copy anyway.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Clockwise quarter turns that show the stream upright (0..3).
int quarterTurns(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The display matrix is nine 32-bit integers; a missing or shorter one counts as no rotation.
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    // FFmpeg reports the angle counterclockwise, so the sign is flipped to get clockwise degrees.
    double theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(theta)) return 0;
    // Brings the angle into the range from -0.9 up to 359.1, so a value just below zero stays near
    // zero. A reported 90 becomes -90, then 270, which is 3 turns. The final modulo turns a
    // rounded 4, as from 359 degrees, back into 0.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    return static_cast<int>(std::lround(theta / 90)) % 4;
}

} // namespace

std::optional<ThumbnailImage> videoFrameAt(const std::filesystem::path& file, double seconds, int boxSize, std::string* error)
{
    // Every failure leaves through here. The error text is optional, and it is not touched on
    // success.
    auto fail = [&](const std::string& why) -> std::optional<ThumbnailImage> {
        if (error) *error = why;
        return std::nullopt;
    };
    AVFormatContext* rawFormat = nullptr;
    if (const int rc = avformat_open_input(&rawFormat, file.c_str(), nullptr, nullptr); rc < 0) return fail(avError(rc));
    // Wrapped only after a successful open, because avformat_open_input frees the context itself
    // when it fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (const int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0) return fail(avError(rc));
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return fail("no video track");
    AVStream* stream = format->streams[index];
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return fail("no decoder");
    decoder->thread_count = 1;
    if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) return fail(avError(rc));

    if (seconds > 0) {
        // Seconds go to microseconds and then to the stream's own time base: 0.1 s is 100000
        // microseconds, or 9000 ticks at 1/90000.
        const int64_t target = av_rescale_q(static_cast<int64_t>(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
        // A failed seek is not an error; reading then simply continues from the current position.
        // After a successful one the decoder must be flushed so that no state from the old
        // position remains.
        if (av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(decoder.get());
    }

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return fail("out of memory");
    bool got = false;
    bool draining = false;
    // Each pass feeds at most one packet and then asks for a frame. EAGAIN means the decoder needs
    // more input, so the loop goes round again.
    while (!got) {
        if (!draining) {
            const int rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                draining = true;
                // A null packet starts draining: the decoder hands out the frames it still holds
                // back, then reports end of file. This lets very short videos yield a frame.
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
                // av_read_frame hands over a new reference each time, so packets of other streams
                // must be released too.
                av_packet_unref(packet.get());
            }
        }
        const int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == 0) {
            got = true;
        } else if (rc == AVERROR_EOF || (draining && rc == AVERROR(EAGAIN))) {
            return fail("no frame at that time");
        } else if (rc != AVERROR(EAGAIN)) {
            return fail(avError(rc));
        }
    }

    // Display size: stored size with the sample aspect ratio.
    double displayW = frame->width;
    const double displayH = frame->height;
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
        displayW = displayW * frame->sample_aspect_ratio.num / frame->sample_aspect_ratio.den;
    // The cap at 1.0 prevents enlarging. A stored 1440x1080 frame with a 4:3 sample ratio displays
    // as 1920x1080; in a box of 300 the scale is 0.15625 and the result 300x169.
    const double scale = std::min(1.0, boxSize / std::max(displayW, displayH));
    const int w = std::max(1, static_cast<int>(std::lround(displayW * scale)));
    // A very elongated frame could round to zero here, so each side is kept at 1 or more.
    const int h = std::max(1, static_cast<int>(std::lround(displayH * scale)));
    std::unique_ptr<SwsContext, SwsFreer> sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                                             h, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr));
    if (!sws) return fail("cannot convert the frame");
    ThumbnailImage image = ThumbnailImage::allocate(w, h);
    uint8_t* planes[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.stride()), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // The image is allocated as opaque, which promises a fourth byte of 255 in every pixel.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;

    // Indexed by clockwise quarter turns: one turn is EXIF 6, two are 3, three are 8. Turning
    // after the scaling is fine because the box is square, so swapping the sides still fits.
    static constexpr int kOrientationForTurns[4] = {1, 6, 3, 8};
    return applyExifOrientation(std::move(image), kOrientationForTurns[quarterTurns(stream)]);
}

std::optional<ThumbnailImage> decodeVideoPoster(const std::filesystem::path& file, int pixelSize)
{
    // At 0 s no seek takes place, so the second attempt also takes a different path through the
    // container. Each failed attempt is logged, and the first success ends the loop.
    for (const double seconds : {0.0, 0.1}) {
        std::string error;
        if (auto frame = videoFrameAt(file, seconds, pixelSize, &error)) return downsizePoster(*frame, pixelSize);
        char text[32];
        std::snprintf(text, sizeof text, "%f", seconds);
        log::error("ThumbnailCache", std::string("Video poster at ") + text + "s failed for " + log::priv(file.filename().string())
                                         + ": " + error);
    }
    return std::nullopt;
}

} // namespace zarid
