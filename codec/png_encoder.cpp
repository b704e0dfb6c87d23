#include "codec/png_encoder.h"

#include <zlib.h>

#ifdef KB_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace kb::png {

namespace {

constexpr std::uint32_t kMaxDimension = 0x7FFFFFFFu;  // PNG limit for width and height
constexpr std::size_t kMaxIdatPayload = std::size_t{1} << 20;
// Rows are filtered into a small buffer and handed to deflate piece by piece, so the
// filtered copy of a stripe stays in cache instead of doubling the image in memory.
constexpr std::size_t kFilterBufferTarget = 128 * 1024;
// zlib counts input and output in 32-bit units.
constexpr std::size_t kMaxDeflateStep = std::size_t{1} << 30;

using Bytes = std::vector<std::uint8_t>;

// Filter type Up, with the conversion to RGBA done on the way.
// prev is null for the top row of the image, whose "row above" is all zeros.
template <PixelFormat F>
void filterRowUp(std::uint8_t* __restrict out, const std::uint8_t* __restrict cur,
                 const std::uint8_t* __restrict prev, std::uint32_t width) {
    *out++ = 2;
    const std::size_t n = std::size_t{width} * kBytesPerPixel;
    if constexpr (F == PixelFormat::Rgba8) {
        if (prev) {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
        } else {
            std::memcpy(out, cur, n);
        }
    } else {
        constexpr bool opaque = F == PixelFormat::Bgrx8;
        if (prev) {
            for (std::size_t i = 0; i < n; i += 4) {
                out[i + 0] = static_cast<std::uint8_t>(cur[i + 2] - prev[i + 2]);
                out[i + 1] = static_cast<std::uint8_t>(cur[i + 1] - prev[i + 1]);
                out[i + 2] = static_cast<std::uint8_t>(cur[i + 0] - prev[i + 0]);
                // Both rows have alpha 255 when the fourth byte is padding.
                out[i + 3] = opaque ? 0 : static_cast<std::uint8_t>(cur[i + 3] - prev[i + 3]);
            }
        } else {
            for (std::size_t i = 0; i < n; i += 4) {
                out[i + 0] = cur[i + 2];
                out[i + 1] = cur[i + 1];
                out[i + 2] = cur[i + 0];
                out[i + 3] = opaque ? 255 : cur[i + 3];
            }
        }
    }
}

using RowFilter = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint32_t);

RowFilter rowFilterFor(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgba8:
            return &filterRowUp<PixelFormat::Rgba8>;
        case PixelFormat::Bgrx8:
            return &filterRowUp<PixelFormat::Bgrx8>;
        case PixelFormat::Bgra8:
            return &filterRowUp<PixelFormat::Bgra8>;
    }
    return nullptr;
}

// Output of one stripe: a raw deflate stream ending on a byte boundary (or the final
// block for the last stripe), plus the Adler-32 of the filtered bytes it covers.
struct Stripe {
    std::uint32_t firstRow = 0;
    std::uint32_t endRow = 0;
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    std::size_t size = 0;
    uLong adler = 1;
    std::size_t filteredSize = 0;
    std::string error;
};

enum class Flush { None, Full, Finish };

// Grows a stripe's output buffer when deflate needs more room than was reserved.
void growOutput(Stripe& s) {
    const std::size_t capacity = std::max<std::size_t>(s.capacity * 2, 64 * 1024);
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (s.size) std::memcpy(bigger.get(), s.data.get(), s.size);
    s.data = std::move(bigger);
    s.capacity = capacity;
}

// zlib's deflate: everywhere, including the Windows build.
class ZlibDeflater {
  public:
    ZlibDeflater() { std::memset(&z_, 0, sizeof z_); }
    ~ZlibDeflater() {
        if (ready_) deflateEnd(&z_);
    }
    ZlibDeflater(const ZlibDeflater&) = delete;
    ZlibDeflater& operator=(const ZlibDeflater&) = delete;

    bool init() {
        // Raw deflate: the zlib header and checksum are written once for the joined stream.
        // Level 1 keeps the match search short. The default strategy beat Z_RLE on desktop
        // captures in both time and size, because repeated glyphs and window chrome are
        // matches at distances greater than one.
        ready_ = deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready_;
    }
    std::size_t bound(std::size_t inputSize) {
        if (inputSize > std::numeric_limits<uLong>::max()) return 0;
        return deflateBound(&z_, static_cast<uLong>(inputSize));
    }
    static std::uint32_t adler(std::uint32_t running, const std::uint8_t* data, std::size_t size) {
        return static_cast<std::uint32_t>(adler32_z(running, data, size));
    }

    bool feed(Stripe& s, const std::uint8_t* in, std::size_t size, Flush flush) {
        const int zflush = flush == Flush::None   ? Z_NO_FLUSH
                           : flush == Flush::Full ? Z_FULL_FLUSH
                                                  : Z_FINISH;
        for (;;) {
            const std::size_t step = std::min(size, kMaxDeflateStep);
            const int stepFlush = step == size ? zflush : Z_NO_FLUSH;
            z_.next_in = const_cast<Bytef*>(in);
            z_.avail_in = static_cast<uInt>(step);
            for (;;) {
                if (s.size == s.capacity) growOutput(s);
                const std::size_t room = std::min(s.capacity - s.size, kMaxDeflateStep);
                z_.next_out = s.data.get() + s.size;
                z_.avail_out = static_cast<uInt>(room);
                const int rc = deflate(&z_, stepFlush);
                s.size += room - z_.avail_out;
                if (rc == Z_STREAM_END) return true;
                if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    s.error = "PNG encoder: compression failed";
                    return false;
                }
                // All output for this call is out once deflate leaves room unused.
                if (z_.avail_in == 0 && z_.avail_out != 0) break;
            }
            in += step;
            size -= step;
            if (size == 0) return true;
        }
    }

  private:
    z_stream z_;
    bool ready_ = false;
};

#ifdef KB_HAVE_ISAL
// Intel's ISA-L deflate: at its level 1 about five times faster than zlib's level 1 on
// screen contents, and smaller too. Used where the library is available.
class IsalDeflater {
  public:
    IsalDeflater() { std::memset(&z_, 0, sizeof z_); }
    IsalDeflater(const IsalDeflater&) = delete;
    IsalDeflater& operator=(const IsalDeflater&) = delete;

    bool init() {
        isal_deflate_init(&z_);  // raw deflate, 32 KiB window
        levelBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
        z_.level = 1;
        z_.level_buf = levelBuffer_.get();
        z_.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        return true;
    }
    static std::size_t bound(std::size_t inputSize) {
        // Stored blocks at worst: five bytes of header for every 64 KiB, plus slack.
        return inputSize + (inputSize / 65535 + 1) * 5 + 1024;
    }
    static std::uint32_t adler(std::uint32_t running, const std::uint8_t* data, std::size_t size) {
        return isal_adler32(running, data, size);
    }

    bool feed(Stripe& s, const std::uint8_t* in, std::size_t size, Flush flush) {
        for (;;) {
            const std::size_t step = std::min(size, kMaxDeflateStep);
            const bool lastStep = step == size;
            z_.next_in = const_cast<std::uint8_t*>(in);
            z_.avail_in = static_cast<std::uint32_t>(step);
            z_.flush = lastStep && flush == Flush::Full ? FULL_FLUSH : NO_FLUSH;
            z_.end_of_stream = lastStep && flush == Flush::Finish ? 1 : 0;
            for (;;) {
                if (s.size == s.capacity) growOutput(s);
                const std::size_t room = std::min(s.capacity - s.size, kMaxDeflateStep);
                z_.next_out = s.data.get() + s.size;
                z_.avail_out = static_cast<std::uint32_t>(room);
                if (isal_deflate(&z_) != COMP_OK) {
                    s.error = "PNG encoder: compression failed";
                    return false;
                }
                s.size += room - z_.avail_out;
                // Done once the input is taken and the flush or the end is written out.
                if (z_.avail_in != 0 || z_.avail_out == 0) continue;
                if (z_.end_of_stream && z_.internal_state.state != ZSTATE_END) continue;
                break;
            }
            in += step;
            size -= step;
            if (size == 0) return true;
        }
    }

  private:
    isal_zstream z_;
    std::unique_ptr<std::uint8_t[]> levelBuffer_;
};
using Deflater = IsalDeflater;
#else
using Deflater = ZlibDeflater;
#endif

void encodeStripe(const ImageView& image, RowFilter filter, bool last, Stripe& s) noexcept {
    try {
        Deflater deflater;
        if (!deflater.init()) {
            s.error = "PNG encoder: cannot start compression";
            return;
        }
        const std::size_t rowBytes = 1 + std::size_t{image.width} * kBytesPerPixel;
        const std::size_t rows = s.endRow - s.firstRow;
        s.filteredSize = rows * rowBytes;

        // Room for the whole stripe up front; pages beyond what deflate writes stay untouched.
        s.capacity = deflater.bound(s.filteredSize) + 64;
        if (s.capacity <= 64) s.capacity = 64 * 1024;
        s.data = std::make_unique_for_overwrite<std::uint8_t[]>(s.capacity);

        const std::size_t rowsPerPiece = std::max<std::size_t>(1, kFilterBufferTarget / rowBytes);
        auto buffer =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::min(rows, rowsPerPiece) * rowBytes);

        std::uint32_t adler = 1;  // Adler-32 of nothing
        for (std::size_t row = s.firstRow; row < s.endRow;) {
            const std::size_t pieceRows = std::min<std::size_t>(rowsPerPiece, s.endRow - row);
            std::uint8_t* out = buffer.get();
            for (std::size_t k = 0; k < pieceRows; ++k, ++row, out += rowBytes) {
                const std::uint8_t* cur = image.data + row * image.stride;
                const std::uint8_t* prev = row == 0 ? nullptr : cur - image.stride;
                filter(out, cur, prev, image.width);
            }
            const std::size_t pieceSize = pieceRows * rowBytes;
            adler = Deflater::adler(adler, buffer.get(), pieceSize);
            const bool stripeDone = row == s.endRow;
            // A full flush ends the stripe on a byte boundary without a final block, so the
            // next stripe's blocks can follow it directly.
            const Flush flush = !stripeDone ? Flush::None : last ? Flush::Finish : Flush::Full;
            if (!deflater.feed(s, buffer.get(), pieceSize, flush)) {
                if (s.error.empty()) s.error = "PNG encoder: compression failed";
                return;
            }
        }
        s.adler = adler;
    } catch (const std::bad_alloc&) {
        s.error = "PNG encoder: out of memory";
    } catch (...) {
        s.error = "PNG encoder: compression failed";
    }
}

// Adler-32 of two pieces joined, from the checksum of each and the second one's length.
// zlib's own adler32_combine takes a z_off_t, which is 32 bits on Windows.
uLong combineAdler32(uLong first, uLong second, std::size_t secondLength) {
    constexpr std::uint64_t base = 65521;
    const std::uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + base - 1) % base;
    const std::uint64_t b = (b1 + b2 + (secondLength % base) * ((a1 + base - 1) % base)) % base;
    return static_cast<uLong>((b << 16) | a);
}

void putU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Writes chunks into a buffer sized in advance.
class ChunkWriter {
  public:
    explicit ChunkWriter(std::uint8_t* at) : at_(at) {}

    void raw(const void* data, std::size_t size) {
        std::memcpy(at_, data, size);
        at_ += size;
    }
    void begin(const char type[4], std::size_t payloadSize) {
        chunk_ = at_;
        putU32(at_, static_cast<std::uint32_t>(payloadSize));
        std::memcpy(at_ + 4, type, 4);
        at_ += 8;
    }
    void end() {
        const std::size_t typeAndPayload = static_cast<std::size_t>(at_ - chunk_) - 4;
        putU32(at_, static_cast<std::uint32_t>(
                        crc32_z(crc32(0, nullptr, 0), chunk_ + 4, typeAndPayload)));
        at_ += 4;
    }

  private:
    std::uint8_t* at_;
    std::uint8_t* chunk_ = nullptr;
};

struct Piece {
    const std::uint8_t* data;
    std::size_t size;
};

Status validate(const ImageView& image) {
    if (image.width == 0 || image.height == 0)
        return fail("PNG encoder: width and height must be non-zero");
    if (image.width > kMaxDimension || image.height > kMaxDimension)
        return fail("PNG encoder: image is larger than PNG allows");
    if (!image.data) return fail("PNG encoder: no pixel data");
    if (!rowFilterFor(image.format)) return fail("PNG encoder: unknown pixel format");
    constexpr std::size_t maxSize = std::numeric_limits<std::size_t>::max();
    if (std::size_t{image.width} > (maxSize - 1) / kBytesPerPixel)
        return fail("PNG encoder: image size overflows");
    const std::size_t pixelBytes = std::size_t{image.width} * kBytesPerPixel;
    if (image.stride < pixelBytes) return fail("PNG encoder: stride is shorter than a row");
    if (image.height > maxSize / (pixelBytes + 1)) return fail("PNG encoder: image size overflows");
    if (image.height - 1 > (maxSize - pixelBytes) / image.stride)
        return fail("PNG encoder: image size overflows");
    return {};
}

}  // namespace

Status checkEncodable(const ImageView& image) {
    return validate(image);
}

Result<std::vector<std::uint8_t>> encodeRgba(const ImageView& image, EncodeOptions options) {
    if (Status valid = validate(image); !valid) return std::move(valid).takeError();
    const RowFilter filter = rowFilterFor(image.format);

    try {
        unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
        threads = std::max(1u, threads);
        const std::uint32_t stripeCount = std::min<std::uint32_t>(threads, image.height);

        std::vector<Stripe> stripes(stripeCount);
        for (std::uint32_t i = 0; i < stripeCount; ++i) {
            stripes[i].firstRow =
                static_cast<std::uint32_t>(std::uint64_t{image.height} * i / stripeCount);
            stripes[i].endRow =
                static_cast<std::uint32_t>(std::uint64_t{image.height} * (i + 1) / stripeCount);
        }

        // The calling thread takes the first stripe; a thread that cannot be started
        // leaves its stripe to be done here afterwards.
        std::vector<std::thread> workers;
        std::vector<bool> started(stripeCount, false);
        workers.reserve(stripeCount);
        for (std::uint32_t i = 1; i < stripeCount; ++i) {
            try {
                const bool last = i + 1 == stripeCount;
                workers.emplace_back(encodeStripe, std::cref(image), filter, last,
                                     std::ref(stripes[i]));
                started[i] = true;
            } catch (...) {
            }
        }
        encodeStripe(image, filter, stripeCount == 1, stripes[0]);
        for (std::thread& t : workers) t.join();
        for (std::uint32_t i = 1; i < stripeCount; ++i) {
            if (!started[i]) encodeStripe(image, filter, i + 1 == stripeCount, stripes[i]);
        }

        std::size_t compressed = 0;
        for (const Stripe& s : stripes) {
            if (!s.error.empty()) return fail(s.error);
            compressed += s.size;
        }
        uLong adler = stripes[0].adler;
        for (std::uint32_t i = 1; i < stripeCount; ++i)
            adler = combineAdler32(adler, stripes[i].adler, stripes[i].filteredSize);

        // CMF 0x78: deflate with a 32 KiB window; FLG 0x01: fastest level, check bits.
        static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
        std::uint8_t trailer[4];
        putU32(trailer, static_cast<std::uint32_t>(adler));
        std::vector<Piece> pieces;
        pieces.reserve(stripeCount + 2);
        pieces.push_back({kZlibHeader, 2});
        for (const Stripe& s : stripes) pieces.push_back({s.data.get(), s.size});
        pieces.push_back({trailer, 4});

        const std::size_t zlibSize = 2 + compressed + 4;
        const std::size_t idatChunks = (zlibSize + kMaxIdatPayload - 1) / kMaxIdatPayload;
        Bytes out(8 + (12 + 13) + idatChunks * 12 + zlibSize + 12);
        ChunkWriter w(out.data());

        static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        w.raw(kSignature, 8);

        std::uint8_t header[13];
        putU32(header, image.width);
        putU32(header + 4, image.height);
        header[8] = 8;   // bit depth
        header[9] = 6;   // colour type: RGBA
        header[10] = 0;  // deflate
        header[11] = 0;  // adaptive filtering
        header[12] = 0;  // no interlace
        w.begin("IHDR", sizeof header);
        w.raw(header, sizeof header);
        w.end();

        // The pieces of the zlib stream, cut into IDAT chunks of bounded size.
        std::size_t piece = 0, offset = 0, remaining = zlibSize;
        while (remaining > 0) {
            std::size_t payload = std::min(remaining, kMaxIdatPayload);
            remaining -= payload;
            w.begin("IDAT", payload);
            while (payload > 0) {
                const std::size_t take = std::min(payload, pieces[piece].size - offset);
                w.raw(pieces[piece].data + offset, take);
                payload -= take;
                offset += take;
                if (offset == pieces[piece].size) ++piece, offset = 0;
            }
            w.end();
        }

        w.begin("IEND", 0);
        w.end();
        return out;
    } catch (const std::bad_alloc&) {
        return fail("PNG encoder: out of memory");
    }
}

}  // namespace kb::png
