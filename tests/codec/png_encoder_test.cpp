/*
 * Checks kb::png::encodeRgba by decoding its output with tools that share no code with it. A chunk
 * walker checks each CRC and the chunk order, raw zlib inflates the joined IDAT data, and libpng
 * decodes the whole stream. makeImage builds each test picture together with the RGBA bytes a
 * decoder must return, so the round-trip test can compare byte for byte whatever the source
 * format, row padding or thread count. A parameter table crossed with three pixel formats drives
 * the main test. Further tests cover output split over several chunks, how well screen-like
 * content compresses, and refusal of views the encoder cannot take.
 */
#include "codec/png_encoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using kb::PixelFormat;

// Outcome of a libpng decode. error stays empty on success, and rgba then holds width*height*4
// bytes, row after row with no padding.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba;
    std::string error;
};

// Cursor over an encoded buffer for libpng's read callback; pos counts the bytes already handed
// out.
struct MemoryReader {
    const Bytes* data;
    std::size_t pos;
};

// libpng read callback that copies the next n bytes and advances the cursor. A request that would
// pass the end calls png_error, which does not return but jumps back to the setjmp in
// readWithLibpng.
void readFromMemory(png_structp p, png_bytep out, png_size_t n) {
    auto* src = static_cast<MemoryReader*>(png_get_io_ptr(p));
    if (src->pos + n > src->data->size()) png_error(p, "read past the end");
    std::memcpy(out, src->data->data() + src->pos, n);
    src->pos += n;
}

// libpng reports errors by longjmp, so this function touches nothing but what its
// arguments point to.
bool readWithLibpng(png_structp reader, png_infop info, Decoded* result) {
    // A nonzero return means libpng, or readFromMemory through png_error, jumped back here; the
    // caller turns that into a refusal.
    if (setjmp(png_jmpbuf(reader))) return false;
    png_read_info(reader, info);
    result->width = png_get_image_width(reader, info);
    result->height = png_get_image_height(reader, info);
    // Only the layout the encoder should write is accepted, so no libpng transforms are set and
    // each row read is exactly width*4 bytes. It still returns true because the stream itself was
    // read; the mismatch is reported through error.
    if (png_get_color_type(reader, info) != PNG_COLOR_TYPE_RGBA ||
        png_get_bit_depth(reader, info) != 8 ||
        png_get_interlace_type(reader, info) != PNG_INTERLACE_NONE) {
        result->error = "not 8-bit non-interlaced RGBA";
        return true;
    }
    // One packed row per image row; e.g. 3x7 gives 3*4*7 = 84 bytes.
    result->rgba.resize(std::size_t{result->width} * 4 * result->height);
    for (std::uint32_t y = 0; y < result->height; ++y)
        png_read_row(reader, result->rgba.data() + std::size_t{y} * result->width * 4, nullptr);
    // Reading on to IEND makes libpng also read and CRC-check the chunks after the image data.
    png_read_end(reader, nullptr);
    return true;
}

// Decodes with libpng, which checks chunk CRCs, and refuses anything but 8-bit RGBA.
Decoded decodeWithLibpng(const Bytes& png) {
    Decoded result;
    MemoryReader source{&png, 0};
    // The structs are created and destroyed here, outside the function that calls setjmp, so the
    // cleanup below runs whether or not libpng jumped.
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    png_set_read_fn(reader, &source, &readFromMemory);
    if (!readWithLibpng(reader, info, &result)) result.error = "libpng refused the stream";
    png_destroy_read_struct(&reader, &info, nullptr);
    return result;
}

// Big-endian 32-bit read, the byte order PNG uses for chunk lengths and CRCs.
std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Result of readLayout: chunk types in file order and the joined IDAT data. error names the first
// problem found, and the walk stops there.
struct Layout {
    std::vector<std::string> chunkTypes;
    Bytes idat;  // payloads of all IDAT chunks, joined
    std::string error;
};

// Walks the chunk list on its own, checking every CRC and that nothing trails IEND.
Layout readLayout(const Bytes& png) {
    Layout layout;
    // The fixed eight-byte PNG file signature.
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) {
        layout.error = "bad signature";
        return layout;
    }
    std::size_t pos = 8;
    while (pos < png.size()) {
        // Every chunk takes at least 12 bytes: 4 for the length, 4 for the type and 4 for the CRC,
        // with the data between the type and the CRC.
        if (png.size() - pos < 12) {
            layout.error = "truncated chunk";
            return layout;
        }
        const std::uint32_t length = readU32(&png[pos]);
        // Subtracting instead of adding keeps a huge length from wrapping around. The check above
        // guarantees size - pos >= 12, so this cannot underflow.
        if (png.size() - pos - 12 < length) {
            layout.error = "chunk runs past the end";
            return layout;
        }
        const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        // The CRC covers the type and the data but not the length field, so it starts at pos+4 and
        // spans length+4 bytes.
        const uLong crc = crc32(crc32(0, nullptr, 0), &png[pos + 4], length + 4);
        if (crc != readU32(&png[pos + 8 + length])) {
            layout.error = "bad CRC in " + type;
            return layout;
        }
        layout.chunkTypes.push_back(type);
        if (type == "IDAT")
            layout.idat.insert(layout.idat.end(), &png[pos + 8], &png[pos + 8 + length]);
        // The walk ends cleanly only when the last chunk ends exactly at the end of the buffer.
        // The caller's check that the last recorded type is IEND is what rules out chunks after
        // it.
        pos += 12 + length;
    }
    return layout;
}

// Inflates a zlib stream, which must end exactly where the data ends and pass its Adler-32.
bool inflateExactly(const Bytes& stream, std::size_t expectedSize, std::string& error) {
    // One spare byte beyond the expected size lets an overlong stream show up as produced >
    // expectedSize, instead of filling the buffer exactly and looking right.
    Bytes out(expectedSize + 1);
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // All input and output are given to a single Z_FINISH call. Z_STREAM_END is returned only once
    // the stream's end and its Adler-32 trailer have been read and the checksum has matched.
    const int rc = inflate(&z, Z_FINISH);
    const std::size_t produced = out.size() - z.avail_out;
    // Input still unread after the end of the stream means bytes trail the zlib stream inside
    // IDAT.
    const std::size_t leftover = z.avail_in;
    inflateEnd(&z);
    // The checks are ordered so the first failure wins; e.g. a truncated stream reports the
    // inflate code, not a wrong size.
    if (rc != Z_STREAM_END)
        error = "inflate returned " + std::to_string(rc);
    else if (leftover != 0)
        error = std::to_string(leftover) + " bytes after the end of the stream";
    else if (produced != expectedSize)
        error = "inflated " + std::to_string(produced) + " bytes";
    return error.empty();
}

// A source picture for the encoder together with the RGBA bytes a correct decoder must give back.
// pixels holds stride*height bytes, row padding included.
struct Image {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t stride;
    PixelFormat format;
    Bytes pixels;
    Bytes expectedRgba;  // what any decoder must give back

    // The view points into pixels, so the Image must outlive every use of it.
    kb::ImageView view() const { return {pixels.data(), width, height, stride, format}; }
};

enum class Content { Noise, Screen };

// Rows may carry padding past the last pixel; it is filled with junk that must not leak.
Image makeImage(std::uint32_t width, std::uint32_t height, PixelFormat format, Content content,
                std::size_t padding, unsigned seed) {
    // Stride is width*4 plus the padding; e.g. width 257 with padding 1 gives 1029, an odd stride.
    Image img{width, height, std::size_t{width} * 4 + padding, format, {}, {}};
    std::mt19937 rng(seed);
    img.pixels.resize(img.stride * height);
    // Every byte starts random, padding included. Noise images keep these bytes as pixels. Screen
    // images overwrite only the first three channels, so the fourth byte stays random in both.
    for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
    img.expectedRgba.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &img.pixels[y * img.stride + std::size_t{x} * 4];
            if (content == Content::Screen) {
                // Flat panels with sparse "glyphs", the runs a screen capture is made of.
                const bool glyph = ((x / 3) % 7 == 0 && (y / 2) % 5 == 1) || rng() % 97 == 0;
                // Panels are 200, 220 or 240 in bands 64 pixels wide; e.g. x=130 gives 130/64 = 2,
                // so 200+2*20 = 240. Glyphs are 20.
                const std::uint8_t shade =
                    glyph ? 20 : static_cast<std::uint8_t>(200 + (x / 64) % 3 * 20);
                p[0] = shade;
                // Green is raised by 10 on every other band of 40 rows; the largest value is
                // 240+10 = 250, which still fits in a byte.
                p[1] = static_cast<std::uint8_t>(shade + (y / 40) % 2 * 10);
                p[2] = shade;
            }
            std::uint8_t* e = &img.expectedRgba[(std::size_t{y} * width + x) * 4];
            // The expected RGBA depends on the format. Rgba8 copies as is. The two Bgr formats
            // swap red and blue. Bgrx8 must come out opaque because its fourth byte is random
            // filler.
            switch (format) {
                case PixelFormat::Rgba8:
                    std::memcpy(e, p, 4);
                    break;
                case PixelFormat::Bgrx8:
                    e[0] = p[2], e[1] = p[1], e[2] = p[0], e[3] = 255;
                    break;
                case PixelFormat::Bgra8:
                    e[0] = p[2], e[1] = p[1], e[2] = p[0], e[3] = p[3];
                    break;
            }
        }
    }
    return img;
}

// Readable format names for test names and traces; a value outside the enum gives "?".
const char* formatName(PixelFormat f) {
    switch (f) {
        case PixelFormat::Rgba8:
            return "Rgba8";
        case PixelFormat::Bgrx8:
            return "Bgrx8";
        case PixelFormat::Bgra8:
            return "Bgra8";
    }
    return "?";
}

// One row of the parameter table. threads goes straight into the encoder options; the table marks
// 0 as meaning the hardware thread count.
struct RoundTrip {
    std::uint32_t width;
    std::uint32_t height;
    unsigned threads;
    std::size_t padding;
    Content content;
};

// Builds names such as 3x7_Bgrx8_threads2_pad12_noise. gtest needs each name to be unique and made
// only of letters, digits and underscores.
std::string roundTripName(const testing::TestParamInfo<std::tuple<RoundTrip, PixelFormat>>& info) {
    const RoundTrip& c = std::get<0>(info.param);
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
           formatName(std::get<1>(info.param)) + "_threads" + std::to_string(c.threads) + "_pad" +
           std::to_string(c.padding) + (c.content == Content::Screen ? "_screen" : "_noise");
}

class PngRoundTrip : public testing::TestWithParam<std::tuple<RoundTrip, PixelFormat>> {};

TEST_P(PngRoundTrip, AnIndependentDecoderGetsBackExactlyThePixels) {
    const auto& [c, format] = GetParam();
    // The seed comes from the size, so every format and thread count of one size starts from the
    // same random bytes; e.g. 3x7 gives 3*131+7 = 400.
    const Image img =
        makeImage(c.width, c.height, format, c.content, c.padding, c.width * 131 + c.height);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 formatName(format) + " threads " + std::to_string(c.threads));

    // The result is checked with ok() and is dereferenced for the bytes only after ok() holds.
    auto png = kb::png::encodeRgba(img.view(), {c.threads});
    ASSERT_TRUE(png.ok()) << png.error();

    const Layout layout = readLayout(*png);
    ASSERT_EQ(layout.error, "");
    // IHDR, at least one IDAT and IEND make three chunks at minimum. Every chunk between the first
    // and the last must be IDAT.
    ASSERT_GE(layout.chunkTypes.size(), 3u);
    EXPECT_EQ(layout.chunkTypes.front(), "IHDR");
    EXPECT_EQ(layout.chunkTypes.back(), "IEND");
    for (std::size_t i = 1; i + 1 < layout.chunkTypes.size(); ++i)
        EXPECT_EQ(layout.chunkTypes[i], "IDAT");
    std::string inflateError;
    // Each scanline carries one filter-type byte before its pixels, so the inflated size is
    // (width*4+1)*height; e.g. 3x7 gives 13*7 = 91.
    EXPECT_TRUE(
        inflateExactly(layout.idat, (std::size_t{c.width} * 4 + 1) * c.height, inflateError))
        << inflateError;

    const Decoded decoded = decodeWithLibpng(*png);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    ASSERT_EQ(decoded.rgba.size(), img.expectedRgba.size());
    for (std::size_t i = 0; i < decoded.rgba.size(); ++i) {
        // The assertion stops at the first wrong byte. Byte i belongs to pixel i/4, at column
        // (i/4)%width and row (i/4)/width; e.g. i=50 at width 3 is pixel 12, column 0, row 4,
        // channel 2.
        ASSERT_EQ(decoded.rgba[i], img.expectedRgba[i])
            << "pixel " << i / 4 % c.width << "," << i / 4 / c.width << " channel " << i % 4;
    }
}

// Twelve rows crossed with three formats make 36 cases. They cover one-pixel images, more threads
// than rows, a one-pixel-wide tall image, odd strides, padding and thread count 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PngRoundTrip,
    testing::Combine(
        testing::Values(
            RoundTrip{1, 1, 1, 0, Content::Noise},
            RoundTrip{1, 1, 8, 4, Content::Noise},  // more threads than rows
            RoundTrip{3, 7, 1, 0, Content::Noise}, RoundTrip{3, 7, 2, 12, Content::Noise},
            RoundTrip{3, 7, 16, 0, Content::Noise},  // one row per stripe
            RoundTrip{257, 3, 1, 0, Content::Noise},
            RoundTrip{257, 3, 3, 1, Content::Noise},  // odd stride
            RoundTrip{1, 300, 7, 0, Content::Noise}, RoundTrip{333, 211, 1, 0, Content::Screen},
            RoundTrip{333, 211, 2, 0, Content::Screen}, RoundTrip{333, 211, 5, 8, Content::Screen},
            RoundTrip{120, 90, 0, 0, Content::Screen}),  // hardware threads
        testing::Values(PixelFormat::Rgba8, PixelFormat::Bgrx8, PixelFormat::Bgra8)),
    roundTripName);

TEST(PngEncoder, SplitsALargeStreamOverSeveralIdatChunks) {
    // Noise barely compresses, so 3 MB of it needs more than one chunk.
    const Image img = makeImage(1024, 768, PixelFormat::Bgra8, Content::Noise, 0, 7);
    for (unsigned threads : {1u, 3u}) {
        auto png = kb::png::encodeRgba(img.view(), {threads});
        ASSERT_TRUE(png.ok()) << png.error();
        const Layout layout = readLayout(*png);
        ASSERT_EQ(layout.error, "");
        // More than three chunks means at least two IDATs between IHDR and IEND. Both thread
        // counts must decode to the same expected bytes.
        EXPECT_GT(layout.chunkTypes.size(), 3u);
        const Decoded decoded = decodeWithLibpng(*png);
        ASSERT_EQ(decoded.error, "");
        EXPECT_TRUE(decoded.rgba == img.expectedRgba) << "threads " << threads;
    }
}

TEST(PngEncoder, ScreenContentCompressesWell) {
    const Image img = makeImage(800, 600, PixelFormat::Bgrx8, Content::Screen, 0, 3);
    auto png = kb::png::encodeRgba(img.view(), {2});
    ASSERT_TRUE(png.ok()) << png.error();
    // The source is 800*600*4 = 1,920,000 bytes, so the PNG must stay under 480,000 bytes.
    EXPECT_LT(png->size(), img.pixels.size() / 4);
}

struct BadInput {
    const char* what;
    kb::ImageView view;
};

TEST(PngEncoder, RefusesImagesItCannotEncode) {
    static const std::uint8_t pixel[16] = {};
    // Half the size_t range. Three rows of this stride add up to more than size_t can hold, so the
    // total byte count overflows.
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    // 0x80000000 is 2^31, one more than the largest width or height the PNG format allows. The
    // short-stride case needs 2*4 = 8 bytes per row but gives 7.
    const BadInput cases[] = {
        {"zero width", {pixel, 0, 1, 4, PixelFormat::Rgba8}},
        {"zero height", {pixel, 1, 0, 4, PixelFormat::Rgba8}},
        {"no data", {nullptr, 1, 1, 4, PixelFormat::Rgba8}},
        {"stride shorter than a row", {pixel, 2, 2, 7, PixelFormat::Bgrx8}},
        {"width beyond the PNG limit",
         {pixel, 0x80000000u, 1, std::size_t{0x80000000u} * 4, PixelFormat::Rgba8}},
        {"height beyond the PNG limit", {pixel, 1, 0x80000000u, 4, PixelFormat::Rgba8}},
        {"rows that overflow memory", {pixel, 1, 3, huge, PixelFormat::Rgba8}},
        {"unknown pixel format", {pixel, 1, 1, 4, static_cast<PixelFormat>(99)}},
    };
    for (const BadInput& c : cases) {
        auto png = kb::png::encodeRgba(c.view, {1});
        ASSERT_FALSE(png.ok()) << c.what;
        // rfind(prefix, 0) == 0 holds only when the message starts with the prefix, so every
        // refusal must carry it.
        EXPECT_EQ(png.error().rfind("PNG encoder: ", 0), 0u) << c.what << ": " << png.error();
    }
}

}  // namespace
