/*
 * Decodes 8-bit RGBA, non-interlaced PNGs straight into caller-owned pixel memory. readRgbaHeader
 * checks the signature and IHDR. decodeRgbaInto then uses ChunkReader to collect the IDAT payloads
 * up to IEND and hands them to Inflater, which inflates a bounded number of rows at a time into
 * one reusable buffer. Each row is unfiltered against the previous unfiltered row, kept in
 * `above`, and written out in the requested byte order by storeRow. Inflater wraps ISA-L or zlib,
 * chosen at build time, and finish must succeed after the last row.
 */
#include "codec/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef KB_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace kb::png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Rows are inflated a few hundred kilobytes at a time and unfiltered while in cache.
constexpr std::size_t kPieceTarget = 256 * 1024;

// Big-endian, as PNG stores all integers; bytes 00 00 01 00 give 256.
std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

struct Chunk {
    const std::uint8_t* type;
    std::span<const std::uint8_t> data;
};

// Walks the chunks after the signature; false when one runs past the end.
class ChunkReader {
  public:
    explicit ChunkReader(std::span<const std::uint8_t> png) : png_(png), at_(sizeof kSignature) {}
    bool next(Chunk& chunk) {
        // Every chunk needs 12 bytes beyond its payload: length, type and CRC. at_ only ever
        // advances by amounts checked here, so this subtraction cannot wrap.
        if (png_.size() - at_ < 12) return false;
        const std::uint32_t length = readU32(png_.data() + at_);
        // Written as a subtraction so a huge length cannot overflow at_ + 12 + length. The
        // trailing CRC is skipped, not verified.
        if (length > png_.size() - at_ - 12) return false;
        chunk.type = png_.data() + at_ + 4;
        chunk.data = png_.subspan(at_ + 8, length);
        at_ += 12 + std::size_t{length};
        return true;
    }

  private:
    std::span<const std::uint8_t> png_;
    std::size_t at_;
};

bool isType(const Chunk& c, const char* type) {
    return std::memcmp(c.type, type, 4) == 0;
}

// Ties prefer a, then b, then c. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c=15 is
// returned.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one row's filter in place; `prev` is the row above, unfiltered (zeros on top).
bool unfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    constexpr std::size_t bpp = kBytesPerPixel;
    switch (filter) {
        case 0:
            return true;
        case 1:
            // The first bpp bytes have no left neighbour and stay as they are. The loop must run
            // left to right because row[i - bpp] is already reconstructed.
            for (std::size_t i = bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + row[i - bpp]);
            return true;
        case 2:
            for (std::size_t i = 0; i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
            return true;
        case 3:
            // For the first pixel the left value counts as zero, leaving half the byte above.
            for (std::size_t i = 0; i < bpp; ++i) row[i] = std::uint8_t(row[i] + (prev[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i)
                row[i] = std::uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
            return true;
        case 4:
            // With left and upper-left taken as zero, the Paeth predictor always yields the byte
            // above.
            for (std::size_t i = 0; i < bpp; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
            for (std::size_t i = bpp; i < n; ++i)
                row[i] = std::uint8_t(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
            return true;
        // Filter types above 4 are rejected by the caller as an unknown filter.
        default:
            return false;
    }
}

void storeRow(const std::uint8_t* rgba, std::uint8_t* out, std::uint32_t width,
              PixelFormat format) {
    if (format == PixelFormat::Rgba8) {
        std::memcpy(out, rgba, std::size_t{width} * kBytesPerPixel);
        return;
    }
    // Bgra8 swaps bytes 0 and 2 of each pixel. The source row itself is left unchanged, so it can
    // still serve as the next row's `above`.
    for (std::size_t i = 0, n = std::size_t{width} * kBytesPerPixel; i < n; i += 4) {
        out[i + 0] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i + 0];
        out[i + 3] = rgba[i + 3];
    }
}

// Inflates the concatenated IDAT payloads of a zlib stream, piece by piece.
class Inflater {
  public:
    explicit Inflater(std::vector<std::span<const std::uint8_t>> input) : input_(std::move(input)) {
#ifdef KB_HAVE_ISAL
        isal_inflate_init(&z_);
        z_.crc_flag = ISAL_ZLIB;  // checks the header and the Adler-32
#else
        std::memset(&z_, 0, sizeof z_);
        ready_ = inflateInit(&z_) == Z_OK;
#endif
    }
    ~Inflater() {
#ifndef KB_HAVE_ISAL
        if (ready_) inflateEnd(&z_);
#endif
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `out` completely; false on a damaged or short stream.
    bool fill(std::uint8_t* out, std::size_t size) {
        while (size > 0) {
            // Moves to the next IDAT span once the current one is used up.
            if (availIn() == 0 && !nextInput()) return false;
            const std::size_t before = size;
#ifdef KB_HAVE_ISAL
            z_.next_out = out;
            // The output count is a 32-bit field, so larger requests are served over several
            // passes of the loop.
            z_.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
            const std::uint32_t room = z_.avail_out;
            const int rc = isal_inflate(&z_);
            size -= room - z_.avail_out;
            out += room - z_.avail_out;
            if (rc != ISAL_DECOMP_OK) return false;
            // The stream ended before every requested byte was produced, so the data is short.
            if (z_.block_state == ISAL_BLOCK_FINISH && size > 0) return false;
#else
            if (!ready_) return false;
            z_.next_out = out;
            z_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            const uInt room = z_.avail_out;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            size -= room - z_.avail_out;
            out += room - z_.avail_out;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                if (size > 0) return false;
            }
            // Z_BUF_ERROR only means no progress with the current buffers. The loop then refills
            // input or stops at the check below.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
#endif
            // No output, no input left and no further spans: the stream is truncated. Without this
            // check the loop would spin forever.
            if (size == before && availIn() == 0 && next_ >= input_.size()) return false;
        }
        return true;
    }

    // After the last row the stream must end, its checksum match, and nothing follow.
    bool finish() {
        std::uint8_t extra[64];
        // Decompressing into `extra` must yield nothing, so any byte beyond the last row fails.
        // The round count caps the loop.
        for (int rounds = 0; rounds < 1024; ++rounds) {
#ifdef KB_HAVE_ISAL
            if (z_.block_state == ISAL_BLOCK_FINISH) return true;
            if (availIn() == 0 && !nextInput()) return false;
            z_.next_out = extra;
            z_.avail_out = sizeof extra;
            if (isal_inflate(&z_) != ISAL_DECOMP_OK || z_.avail_out != sizeof extra) return false;
#else
            if (ended_) return true;
            if (!ready_) return false;
            if (availIn() == 0 && !nextInput()) return false;
            z_.next_out = extra;
            z_.avail_out = sizeof extra;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out != sizeof extra) return false;
            if (rc == Z_STREAM_END) return true;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
#endif
        }
        return false;
    }

  private:
    std::size_t availIn() const {
        return z_.avail_in;
    }
    bool nextInput() {
        if (next_ >= input_.size()) return false;
        // The inflate libraries take a non-const input pointer; the spans point into the caller's
        // PNG bytes.
        z_.next_in = const_cast<std::uint8_t*>(input_[next_].data());
        z_.avail_in = static_cast<decltype(z_.avail_in)>(input_[next_].size());
        ++next_;
        return true;
    }

    std::vector<std::span<const std::uint8_t>> input_;
    std::size_t next_ = 0;
#ifdef KB_HAVE_ISAL
    inflate_state z_;
#else
    z_stream z_;
    bool ready_ = false;
    bool ended_ = false;
#endif
};

}  // namespace

Result<Header> readRgbaHeader(std::span<const std::uint8_t> png) {
    if (png.size() < sizeof kSignature ||
        std::memcmp(png.data(), kSignature, sizeof kSignature) != 0)
        return fail("PNG decoder: not a PNG file");
    ChunkReader chunks(png);
    Chunk ihdr{};
    if (!chunks.next(ihdr) || !isType(ihdr, "IHDR") || ihdr.data.size() != 13)
        return fail("PNG decoder: the header is missing");
    const std::uint8_t* h = ihdr.data.data();
    Header header{readU32(h), readU32(h + 4)};
    // PNG limits each dimension to 2^31 - 1.
    if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFF ||
        header.height > 0x7FFFFFFF)
        return fail("PNG decoder: bad image size");
    // IHDR bytes 8 to 12 must be bit depth 8, colour type 6 (RGBA), compression 0, filter method 0
    // and interlace 0.
    if (h[8] != 8 || h[9] != 6 || h[10] != 0 || h[11] != 0 || h[12] != 0)
        return fail("PNG decoder: only 8-bit RGBA without interlacing is read here");
    return header;
}

Status decodeRgbaInto(std::span<const std::uint8_t> png, std::uint8_t* out, std::size_t stride,
                      PixelFormat format) {
    auto header = readRgbaHeader(png);
    if (!header) return std::move(header).takeError();
    if (format != PixelFormat::Rgba8 && format != PixelFormat::Bgra8)
        return fail("PNG decoder: unsupported output format");
    const std::uint32_t width = header->width, height = header->height;
    const std::size_t pixelBytes = std::size_t{width} * kBytesPerPixel;
    if (stride < pixelBytes) return fail("PNG decoder: stride is shorter than a row");

    std::vector<std::span<const std::uint8_t>> idat;
    ChunkReader chunks(png);
    Chunk chunk{};
    bool ended = false;
    // IDAT payloads are kept in file order. Other chunk types are skipped, and anything after IEND
    // is never read.
    while (!ended && chunks.next(chunk)) {
        if (isType(chunk, "IDAT")) idat.push_back(chunk.data);
        ended = isType(chunk, "IEND");
    }
    if (!ended) return fail("PNG decoder: the file is damaged or cut short");
    if (idat.empty()) return fail("PNG decoder: no image data");

    try {
        const std::size_t rowBytes = 1 + pixelBytes;
        // For width 1920, rowBytes is 1 + 7680 = 7681, so 262144 / 7681 gives 34 rows per piece.
        // Rows wider than the target still get one row each.
        const std::size_t rowsPerPiece = std::max<std::size_t>(1, kPieceTarget / rowBytes);
        auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(
            std::min<std::size_t>(rowsPerPiece, height) * rowBytes);
        // The row above, unfiltered and still in RGBA order: filters work byte by byte.
        std::vector<std::uint8_t> above(pixelBytes, 0);
        Inflater inflater(std::move(idat));
        for (std::uint32_t row = 0; row < height;) {
            const std::size_t rows = std::min<std::size_t>(rowsPerPiece, height - row);
            if (!inflater.fill(piece.get(), rows * rowBytes))
                return fail("PNG decoder: the image data is damaged");
            for (std::size_t k = 0; k < rows; ++k, ++row) {
                std::uint8_t* filtered = piece.get() + k * rowBytes;
                std::uint8_t* pixels = filtered + 1;
                // filtered[0] is the row's filter type and the pixel bytes follow it.
                if (!unfilterRow(filtered[0], pixels, above.data(), pixelBytes))
                    return fail("PNG decoder: unknown row filter");
                // Only pixelBytes of each output row are written; bytes between that and the
                // stride are left untouched.
                storeRow(pixels, out + std::size_t{row} * stride, width, format);
                // Copied after storeRow, which reads `pixels` but never changes them, so `above`
                // keeps the file's RGBA order.
                std::memcpy(above.data(), pixels, pixelBytes);
            }
        }
        // All rows being present is not enough: the stream must also reach its end with a matching
        // Adler-32.
        if (!inflater.finish()) return fail("PNG decoder: the image data is damaged");
        return {};
    } catch (const std::bad_alloc&) {
        return fail("PNG decoder: out of memory");
    }
}

}  // namespace kb::png
