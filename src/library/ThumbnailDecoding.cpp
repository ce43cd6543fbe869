/*
 * Decodes JPEG bytes into small RGBA pictures and encodes them back for storage. A photo's header
 * is read first for size, orientation and colour profile; the size picks a reduced decoding scale,
 * and the result is then fitted, converted to sRGB and turned upright. The TurboJPEG handles
 * belong to a thread, while the colour transforms are shared by all threads behind a mutex. The
 * file readers at the end deliver the bytes of regular files, either in a string or in scratch
 * memory.
 */
#include "library/ThumbnailDecoding.hpp"

#include "core/Log.hpp"
#include "library/JpegEighthDecoder.hpp"
#include "library/JpegHeader.hpp"
#include "metadata/JpegSegments.hpp"

#include <lcms2.h>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zarid {

namespace {


struct TjDeleter {
    void operator()(void* handle) const
    {
        if (handle) tjDestroy(handle);
    }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// A TurboJPEG handle must not be used by two threads at once, so each thread gets its own,
// destroyed when the thread ends. The handle also holds the last error, so tjGetErrorCode has to
// be asked before the next call on it.
tjhandle decompressor()
{
    thread_local TjHandle handle(tjInitDecompress());
    return handle.get();
}

tjhandle compressor()
{
    thread_local TjHandle handle(tjInitCompress());
    return handle.get();
}

// Transforms from an ICC profile to sRGB, made once per distinct profile.
class SrgbTransforms {
public:
    static SrgbTransforms& instance()
    {
        static SrgbTransforms transforms;
        return transforms;
    }

    using Transform = std::shared_ptr<void>;

    // Empty when the profile is unusable or already sRGB. Callers keep the
    // transform alive while they use it, so the memo can drop it meanwhile.
    Transform get(std::string_view profile, bool cmyk)
    {
        // The key is the whole profile plus a letter for the pixel layout, so an RGB and a CMYK
        // request for the same bytes stay apart.
        std::string key(profile);
        key += cmyk ? 'c' : 'r';
        {
            std::lock_guard lock(mutex_);
            if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        }
        // Made outside the lock, so a slow profile does not hold up other threads. Two threads may
        // both make the same transform; emplace keeps the first, and the second caller still uses
        // its own. An empty result is remembered too, so a useless profile is parsed once while
        // the memo holds it.
        cmsHTRANSFORM raw = make(profile, cmyk);
        Transform transform = raw ? Transform(raw, [](void* t) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }) : Transform();
        std::lock_guard lock(mutex_);
        // Bounds the memo at 32 entries by dropping them all; the shared pointers keep transforms
        // still in use alive.
        if (cache_.size() >= 32) cache_.clear();
        cache_.emplace(std::move(key), transform);
        return transform;
    }

private:
    static cmsHTRANSFORM make(std::string_view bytes, bool cmyk)
    {
        cmsHPROFILE source = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (!source) return nullptr;
        const cmsColorSpaceSignature space = cmsGetColorSpace(source);
        cmsHTRANSFORM transform = nullptr;
        if (!cmyk && space == cmsSigRgbData) {
            char description[256] = {};
            cmsGetProfileInfoASCII(source, cmsInfoDescription, "en", "US", description, sizeof description);
            // A profile that describes itself as sRGB gets no transform, which leaves the pixels
            // as they are.
            if (std::strstr(description, "sRGB") == nullptr) {
                cmsHPROFILE srgb = cmsCreate_sRGBProfile();
                // NOCACHE turns off the cache inside the transform, which lets several threads run
                // the same one at once. COPY_ALPHA carries the fourth byte over, as lcms otherwise
                // leaves it alone.
                transform = cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                               cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
                cmsCloseProfile(srgb);
            }
        } else if (cmyk && space == cmsSigCmykData) {
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            // Adobe CMYK JPEGs store inverted values.
            transform = cmsCreateTransform(source, TYPE_CMYK_8_REV, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
            cmsCloseProfile(srgb);
        }
        // The profiles can be closed now, since a finished transform no longer needs them.
        cmsCloseProfile(source);
        return transform;
    }

    std::mutex mutex_;
    std::map<std::string, Transform> cache_;
};

std::optional<ThumbnailImage> decodeCmykJpeg(std::string_view bytes, const JpegInfo& info, tjscalingfactor scale)
{
    const int w = TJSCALED(info.width, scale);
    const int h = TJSCALED(info.height, scale);
    std::vector<unsigned char> cmyk(static_cast<std::size_t>(w) * h * 4);
    const int rc = tjDecompress2(decompressor(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<unsigned long>(bytes.size()), cmyk.data(), w, 0, h, TJPF_CMYK, TJFLAG_FASTDCT);
    // A warning still leaves usable rows; any other error gives up.
    if (rc != 0 && tjGetErrorCode(decompressor()) != TJERR_WARNING) return std::nullopt;
    ThumbnailImage image = ThumbnailImage::allocate(w, h);
    const auto transform = info.iccProfile.empty() ? nullptr : SrgbTransforms::instance().get(info.iccProfile, true);
    if (transform) {
        for (int y = 0; y < h; ++y)
            cmsDoTransform(transform.get(), cmyk.data() + static_cast<std::size_t>(y) * w * 4, image.row(y), static_cast<cmsUInt32Number>(w));
        // The CMYK transform writes no alpha, so it is filled in here.
        for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    } else {
        // Without a usable profile the inverted values multiply directly, 255 meaning no ink: a
        // channel of 200 with k at 128 gives 200 * 128 / 255 = 100.
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            const unsigned k = cmyk[i + 3];
            for (int c = 0; c < 3; ++c) image.pixels[i + c] = static_cast<std::uint8_t>(cmyk[i + c] * k / 255);
        }
    }
    return image;
}

} // namespace

// Picks the divisor from the shorter side, and strictly below the ratio, so that a reduced picture
// still exceeds pixelSize on both sides. For 6000x4000 at 256 the ratio is 15.6 and the answer 8;
// a ratio of exactly 8 gives 4.
int thumbnailSubsampleFactor(double width, double height, int pixelSize)
{
    // Written as a negated comparison so that NaN is refused as well.
    if (pixelSize <= 0 || !(width > 0) || !(height > 0)) return 1;
    const double r = std::min(width, height) / pixelSize;
    if (r > 8) return 8;
    if (r > 4) return 4;
    if (r > 2) return 2;
    return 1;
}

std::optional<JpegInfo> readJpegInfo(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
    JpegInfo info;
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(decompressor(), p, static_cast<unsigned long>(n), &info.width, &info.height, &subsamp, &colorspace) != 0)
        return std::nullopt;

    const JpegSegments::ByteView view(p, n);
    if (const auto exif = JpegSegments::findExifSegment(view); exif && exif->payloadOffset <= n) {
        // The segment's stated length may run past the data, so the end is cut to the buffer.
        const std::size_t end = std::min(n, exif->segmentOffset + exif->segmentLength);
        const int orientation = JpegHeader::orientationFromExif(view.subspan(exif->payloadOffset, end - exif->payloadOffset)).value_or(1);
        // An orientation outside 1 to 8 counts as 1, upright.
        info.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    // APP2 "ICC_PROFILE" 00, sequence number, count, then the chunk; the
    // profile is used only when every chunk is there, in order.
    std::map<int, std::string_view> chunks;
    int count = 0;
    for (const SegmentRange& r : JpegSegments::iccProfileSegmentRanges(view)) {
        // Marker and length take 4 bytes, the name with its zero 12, number and count 2: 18 in
        // all, which puts the number at offset 16 and the count at 17.
        const std::size_t headerEnd = r.segmentOffset + 18;
        const std::size_t end = r.segmentOffset + r.segmentLength;
        if (end > n || headerEnd > end) continue;
        count = p[r.segmentOffset + 17];
        // These are views into the caller's bytes, copied only when the profile is joined below.
        // Of two chunks with the same number the first is kept.
        chunks.emplace(p[r.segmentOffset + 16], bytes.substr(headerEnd, end - headerEnd));
    }
    // Map keys are distinct and sorted, so the right size with first key 1 and last key count
    // means no gap. Chunks 1 and 3 of 3 fail on size, and the profile stays empty.
    if (count > 0 && static_cast<int>(chunks.size()) == count && chunks.begin()->first == 1 && chunks.rbegin()->first == count)
        for (const auto& [seq, chunk] : chunks) info.iccProfile.append(chunk);
    return info;
}

namespace {

// Packed RGBA pixels scaled so the longest side is `pixelSize` (area filter);
// the caller has checked that they are larger.
ThumbnailImage fitPixels(const std::uint8_t* pixels, int width, int height, bool alpha, int pixelSize)
{
    const double s = static_cast<double>(pixelSize) / std::max(width, height);
    // The longer side is set to pixelSize itself, free of rounding, and the other is at least 1 so
    // a very narrow picture keeps a row or column. 750x500 at 256 gives 256x171.
    const int w = width >= height ? pixelSize : std::max(1, static_cast<int>(std::lround(width * s)));
    const int h = height >= width ? pixelSize : std::max(1, static_cast<int>(std::lround(height * s)));
    ThumbnailImage out = ThumbnailImage::allocate(w, h, alpha);
    const cv::Mat src(height, width, CV_8UC4, const_cast<std::uint8_t*>(pixels));
    // Wraps the memory of `out`. Size and type already match, so cv::resize writes into it instead
    // of allocating its own.
    cv::Mat dst(h, w, CV_8UC4, out.pixels.data());
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    return out;
}

// Decodes at the DCT scale, fits the longest side into `pixelSize` (area
// filter), converts to sRGB from the embedded profile and orients.
std::optional<ThumbnailImage> decodeJpegScaled(std::string_view bytes, const JpegInfo& info, tjscalingfactor scale, int pixelSize,
                                               bool applyOrientation)
{
    // The header is read again for the colour space, which JpegInfo does not carry.
    int subsamp = 0, colorspace = 0, w0 = 0, h0 = 0;
    tjDecompressHeader3(decompressor(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), &w0, &h0, &subsamp, &colorspace);
    std::optional<ThumbnailImage> decoded;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        decoded = decodeCmykJpeg(bytes, info, scale);
    } else {
        const int w = TJSCALED(info.width, scale);
        const int h = TJSCALED(info.height, scale);
        const std::size_t bytesNeeded = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
        // Pixels that are fitted afterwards are decoded into scratch memory:
        // only the fitted picture is kept.
        const bool fitted = pixelSize > 0 && std::max(w, h) > pixelSize;
        scratch::Buffer scaled = fitted ? scratch::take(bytesNeeded) : scratch::Buffer();
        // When no scratch buffer was obtained, the picture is decoded into an ordinary image and
        // the fitLongestSide call below does the fitting.
        ThumbnailImage image = scaled ? ThumbnailImage{} : ThumbnailImage::allocate(w, h);
        std::uint8_t* pixels = scaled ? scaled.data() : image.pixels.data();
        // At one eighth the DC coefficients are the picture; camera files
        // take the quick walk past the rest, anything else the full decoder.
        const bool eighth = scale.num * 8 == scale.denom;
        // The full decoder runs for other scales and also whenever the quick walk does not report
        // Decoded, starting again from a white buffer.
        if (!eighth || jpegeighth::decode(bytes, pixels, w, h) != jpegeighth::Result::Decoded) {
            std::memset(pixels, 255, bytesNeeded); // rows a damaged scan leaves undecoded
            const int rc = tjDecompress2(decompressor(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<unsigned long>(bytes.size()), pixels, w, 0, h, TJPF_RGBX, TJFLAG_FASTDCT);
            // A warning (for example a truncated scan) still gives the rows that
            // could be decoded, as a partial thumbnail.
            if (rc != 0 && tjGetErrorCode(decompressor()) != TJERR_WARNING) return std::nullopt;
        }
        decoded = scaled ? fitPixels(pixels, w, h, false, pixelSize) : std::move(image);
    }
    if (!decoded) return std::nullopt;
    // Changes nothing when the scratch path has already fitted the picture.
    ThumbnailImage image = fitLongestSide(std::move(*decoded), pixelSize);
    // Converting after the fit touches fewer pixels. CMYK pictures are left out because
    // decodeCmykJpeg has already applied their profile.
    if (!info.iccProfile.empty() && colorspace != TJCS_CMYK && colorspace != TJCS_YCCK)
        convertToSrgb(image, info.iccProfile);
    // Turning can come last because it may swap the sides but does not change the longest one.
    if (applyOrientation) image = applyExifOrientation(std::move(image), info.orientation);
    return image;
}

} // namespace

std::optional<ThumbnailImage> decodeJpegThumbnail(std::string_view bytes, int pixelSize, bool applyOrientation)
{
    const auto info = readJpegInfo(bytes);
    if (!info || info->width <= 0 || info->height <= 0) return std::nullopt;
    // A 6000x4000 photo at 256 is decoded at one eighth, 750x500, and then fitted to 256x171.
    const int factor = thumbnailSubsampleFactor(info->width, info->height, pixelSize);
    return decodeJpegScaled(bytes, *info, tjscalingfactor{1, factor}, pixelSize, applyOrientation);
}

std::optional<ThumbnailImage> decodeJpegFittedLongSide(std::string_view bytes, int longSide)
{
    const auto info = readJpegInfo(bytes);
    if (!info || info->width <= 0 || info->height <= 0 || longSide <= 0) return std::nullopt;
    // The smallest of the eighths scales whose long side still reaches
    // `longSide`; the full size when the photo is not larger.
    const int longest = std::max(info->width, info->height);
    tjscalingfactor scale{8, 8};
    // For a long side of 6000 and a target of 2000, 1/8 and 2/8 give 750 and 1500, and 3/8 gives
    // 2250, the first to reach it; the fit then brings it down to 2000.
    for (int num = 1; num < 8; ++num) {
        if (TJSCALED(longest, (tjscalingfactor{num, 8})) >= longSide) {
            scale = {num, 8};
            break;
        }
    }
    return decodeJpegScaled(bytes, *info, scale, longSide, true);
}

// The largest eighths scale that does not exceed longSide: 6000 within 2000 gives 2, as 3/8 would
// be 2250. One eighth is the floor even when it is still too large.
int jpegEighthsWithin(int longest, int longSide)
{
    for (int num = 8; num > 1; --num)
        if (TJSCALED(longest, (tjscalingfactor{num, 8})) <= longSide) return num;
    return 1;
}

std::optional<ThumbnailImage> decodeJpegWithinLongSide(std::string_view bytes, int longSide)
{
    const auto info = readJpegInfo(bytes);
    if (!info || info->width <= 0 || info->height <= 0 || longSide <= 0) return std::nullopt;
    const int num = jpegEighthsWithin(std::max(info->width, info->height), longSide);
    // The result may be shorter than longSide and is then not resampled. The fit acts only when
    // even one eighth is too large: 20000 within 2000 decodes to 2500 first.
    return decodeJpegScaled(bytes, *info, tjscalingfactor{num, 8}, longSide, true);
}

ThumbnailImage fitLongestSide(ThumbnailImage image, int pixelSize)
{
    const int longest = std::max(image.width, image.height);
    if (image.empty() || pixelSize <= 0 || longest <= pixelSize) return image;
    return fitPixels(image.pixels.data(), image.width, image.height, image.hasAlpha, pixelSize);
}

ThumbnailImage applyExifOrientation(ThumbnailImage image, int orientation)
{
    if (orientation <= 1 || orientation > 8 || image.empty()) return image;
    const int w = image.width, h = image.height;
    // Orientations 5 to 8 exchange width and height.
    const bool swap = orientation >= 5;
    ThumbnailImage out = ThumbnailImage::allocate(swap ? h : w, swap ? w : h, image.hasAlpha);
    // Each RGBA pixel moves as one 32-bit word, so its channels stay together.
    const auto* src = reinterpret_cast<const std::uint32_t*>(image.pixels.data());
    auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // For each output pixel this finds the source pixel. With orientation 6 and a 3x2
            // source, output (0,0) reads source (0,1): the bottom left corner becomes the top
            // left, a clockwise quarter turn.
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; sy = y; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sx = x; sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            dst[static_cast<std::size_t>(y) * out.width + x] = src[static_cast<std::size_t>(sy) * w + sx];
        }
    }
    return out;
}

// Works in place, row by row, as source and result both take four bytes a pixel. False means that
// the pixels were left untouched.
bool convertToSrgb(ThumbnailImage& image, std::string_view iccProfile)
{
    if (image.empty() || iccProfile.empty()) return false;
    const auto transform = SrgbTransforms::instance().get(iccProfile, false);
    if (!transform) return false;
    for (int y = 0; y < image.height; ++y)
        cmsDoTransform(transform.get(), image.row(y), image.row(y), static_cast<cmsUInt32Number>(image.width));
    return true;
}

ThumbnailImage downsizePoster(const ThumbnailImage& image, int pixelSize)
{
    const int longest = std::max(image.width, image.height);
    if (longest <= pixelSize) return image;
    const double s = static_cast<double>(pixelSize) / longest;
    // Sizes are cut down, not rounded as in fitPixels: a height of 669 at a scale of 0.3 is 200.7
    // and becomes 200.
    const int w = std::max(1, static_cast<int>(s * image.width));
    const int h = std::max(1, static_cast<int>(s * image.height));
    ThumbnailImage out = ThumbnailImage::allocate(w, h);
    const cv::Mat src(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.pixels.data()));
    cv::Mat dst(h, w, CV_8UC4, out.pixels.data());
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    // The poster is made opaque whatever alpha the source had.
    for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return out;
}

std::string encodeThumbnailJpeg(const ThumbnailImage& image, int quality)
{
    if (image.empty()) return {};
    const ThumbnailImage* source = &image;
    ThumbnailImage opaque;
    if (image.hasAlpha) {
        // No alpha in the stored file: composite over black.
        opaque = image;
        opaque.hasAlpha = false;
        for (std::size_t i = 0; i < opaque.pixels.size(); i += 4) {
            const unsigned a = opaque.pixels[i + 3];
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100.
            for (int c = 0; c < 3; ++c) opaque.pixels[i + c] = static_cast<std::uint8_t>((opaque.pixels[i + c] * a + 127) / 255);
            opaque.pixels[i + 3] = 255;
        }
        source = &opaque;
    }
    // A null pointer makes TurboJPEG allocate the output, which must go back through tjFree on
    // both the failing and the normal path.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(compressor(), source->pixels.data(), source->width, 0, source->height, TJPF_RGBX, &out, &size,
                    TJSAMP_420, quality, 0)
        != 0) {
        if (out) tjFree(out);
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    return bytes;
}

std::optional<ThumbnailImage> decodeStoredThumbnail(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (bytes.size() < 4 || tjDecompressHeader3(decompressor(), p, static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &colorspace) != 0)
        return std::nullopt;
    // Checked before allocating, so a header with huge dimensions cannot claim memory: the limit
    // is 4096 * 4096 * 4 bytes, 64 MiB.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return std::nullopt;
    ThumbnailImage image = ThumbnailImage::allocate(w, h);
    // Unlike a photo, a stored thumbnail with any warning is refused rather than shown in part.
    if (tjDecompress2(decompressor(), p, static_cast<unsigned long>(bytes.size()), image.pixels.data(), w, 0, h, TJPF_RGBX,
                      TJFLAG_STOPONWARNING)
        != 0)
        return std::nullopt;
    return image;
}

namespace {

// A plain descriptor with no destructor: whoever receives it must close it, normally through
// readAndClose.
struct OpenedFile {
    int fd;
    std::size_t size;
};

// A regular file opened for reading with its size, or none. It is opened
// without blocking: opening a FIFO named like a photo would otherwise wait
// for a writer for ever.
std::optional<OpenedFile> openRegularFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Asks the open descriptor, not the path, so the answer concerns the very file that will be
    // read. Folders open without error and are turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return OpenedFile{fd, static_cast<std::size_t>(st.st_size)};
}

// Reads up to `size` bytes into `out` and closes the descriptor; answers the
// bytes read (fewer when the file shrank meanwhile).
std::size_t readAndClose(int fd, char* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        // One read may deliver less than asked, so the loop goes on from where it stopped.
        const ssize_t r = ::read(fd, out + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, and the count so far is the answer.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return got;
}

} // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& file)
{
    const auto opened = openRegularFile(file);
    if (!opened) return std::nullopt;
    std::string data;
    data.resize(opened->size);
    // Cuts the string to what was read. Bytes added to the file after it was opened are not
    // included.
    data.resize(readAndClose(opened->fd, data.data(), data.size()));
    return data;
}

std::optional<ScratchFile> readWholeFileToScratch(const std::filesystem::path& file)
{
    const auto opened = openRegularFile(file);
    if (!opened) return std::nullopt;
    ScratchFile out;
    // An empty file needs no buffer and succeeds with size 0. When the buffer is refused the
    // descriptor is closed here, because readAndClose is not reached.
    if (opened->size > 0 && !(out.buffer = scratch::take(opened->size))) {
        ::close(opened->fd);
        return std::nullopt;
    }
    out.size = readAndClose(opened->fd, reinterpret_cast<char*>(out.buffer.data()), opened->size);
    return out;
}

} // namespace zarid
