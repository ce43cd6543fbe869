/*
 * Produces media files in memory or on disk for tests that need real input without shipping
 * samples. jpegBytes compresses a grey picture and splices an orientation segment in behind the
 * start marker. writeVideo runs the usual FFmpeg sequence of opening the encoder, writing the
 * header, feeding frames, flushing and writing the trailer, and a caller can paint the frames
 * itself. A video that cannot be written is reported through the return value and a reason, so a
 * test can skip.
 */
#pragma once
// Generated inputs for the folder scan: tiny JPEGs with an EXIF orientation
// and short MPEG-4 clips with a display rotation, written with TurboJPEG and
// FFmpeg's own libraries.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zarid::test::scan {

// A grey w × h JPEG, with an APP1 EXIF segment holding the orientation when
// it is not 0.
inline std::string jpegBytes(int w, int h, int orientation = 0) {
    // Widening w first makes the whole product std::size_t, so large sizes do not overflow int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3, 128);
    tjhandle handle = tjInitCompress();
    // A null buffer with size 0 makes TurboJPEG allocate the output. It must go back through
    // tjFree, and only after the bytes have been copied into the string.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, pixels.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
    std::string jpeg(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    if (orientation == 0) return jpeg;
    // The lengths are given explicitly because the text contains null bytes, at which a plain
    // literal would end.
    std::string body("Exif\0\0", 6);
    // Big-endian TIFF header: the byte order mark, the number 42 and the offset 8, which puts the
    // directory right behind these eight bytes.
    body += std::string("MM\0\x2A\0\0\0\x08", 8);
    body += std::string("\0\x01", 2);
    // One directory entry: tag 0x0112 (Orientation), type 3 (SHORT), count 1. The value follows as
    // a high byte of 0 and the low byte.
    body += std::string("\x01\x12\0\x03\0\0\0\x01", 8);
    body += static_cast<char>(0);
    body += static_cast<char>(orientation);
    // Two bytes fill up the four-byte value field and four zero bytes say that no further
    // directory follows.
    body += std::string("\0\0\0\0\0\0", 6);
    // The length field counts itself: the body is 32 bytes, so 34 is stored as 0x00 0x22.
    const std::size_t length = body.size() + 2;
    std::string segment{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    // The first two bytes are the start marker, which has to stay in front. The new segment then
    // comes before those the encoder wrote.
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fills frame `index` of a YUV 4:2:0 clip.
using FramePainter = std::function<void(AVFrame* frame, int index)>;

// A clip of `frames` w × h frames at 25 fps, grey unless `paint` fills them;
// `rotation` degrees of display rotation (0 writes no display matrix). False
// with a reason when this FFmpeg build cannot write one.
inline bool writeVideo(const std::filesystem::path& file, int w, int h, int rotation, int frames, std::string* why,
                       const FramePainter& paint = {}) {
    // The reason is written through why without a check, so callers must pass a valid pointer.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return *why = "no MPEG-4 encoder", false;
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", file.c_str()) < 0 || !format)
        return *why = "no mp4 muxer", false;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, 25};
    enc->framerate = AVRational{25, 1};
    enc->gop_size = 12;
    // MP4 keeps the codec setup data in the file header and not in the packets. The flag has to be
    // set before the encoder is opened to take effect.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0;
    if (!ok) *why = "encoder would not open";
    if (ok) {
        // Copied after opening, because the encoder fills in its setup data while it opens.
        avcodec_parameters_from_context(stream->codecpar, enc);
        stream->time_base = enc->time_base;
        if (rotation != 0) {
            // The display matrix is nine 32-bit integers. It belongs to the stream and must be
            // attached before the header is written, or the file would carry no rotation.
            auto* matrix = reinterpret_cast<std::int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
            av_display_rotation_set(matrix, rotation);
        }
        ok = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
        if (!ok) *why = "cannot write the header";
    }
    if (ok) {
        AVFrame* frame = av_frame_alloc();
        frame->format = enc->pix_fmt;
        frame->width = w;
        frame->height = h;
        av_frame_get_buffer(frame, 0);
        AVPacket* packet = av_packet_alloc();
        // Takes out the packets that are ready and stops when the encoder wants more input or is
        // finished. Timestamps are rescaled because writing the header may have changed the
        // stream's time base. The muxer takes over the packet's data and leaves the packet blank
        // for the next round.
        auto drain = [&] {
            while (avcodec_receive_packet(enc, packet) == 0) {
                av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
                packet->stream_index = stream->index;
                av_interleaved_write_frame(format, packet);
            }
        };
        for (int i = 0; i < frames; ++i) {
            // The encoder may still hold a reference to the last frame's buffer. This call gives
            // the frame a buffer of its own in that case, so painting does not alter a picture
            // still being encoded.
            av_frame_make_writable(frame);
            if (paint) {
                paint(frame, i);
            } else {
                // Plane 0 is brightness at full size, planes 1 and 2 are colour at half size each
                // way. The brightness rises by 8 per frame from 16 so that frames differ; it wraps
                // to 0 at frame 30.
                for (int p = 0; p < 3; ++p) {
                    const int rows = p == 0 ? h : h / 2;
                    for (int y = 0; y < rows; ++y)
                        std::fill_n(frame->data[p] + y * frame->linesize[p], p == 0 ? w : w / 2,
                                    static_cast<std::uint8_t>(p == 0 ? 16 + i * 8 : 128));
                }
            }
            frame->pts = i;
            avcodec_send_frame(enc, frame);
            drain();
        }
        // A null frame tells the encoder that the input has ended. It then releases the frames it
        // held back, which must be written before the trailer.
        avcodec_send_frame(enc, nullptr);
        drain();
        av_write_trailer(format);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avio_closep(&format->pb);
    }
    avcodec_free_context(&enc);
    avformat_free_context(format);
    return ok;
}

} // namespace zarid::test::scan
