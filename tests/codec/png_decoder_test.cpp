/*
 * Checks readRgbaHeader and decodeRgbaInto against the project's own PNG encoder and against
 * libpng as an independent writer. The decode helper reads the header, sizes a buffer from the
 * width, height and any row padding, fills it with a fixed byte, decodes into it, and then copies
 * out only each row's pixel bytes so tests compare packed pixels. Tests cover round trips in RGBA
 * and BGRA order, undoing any row filter libpng picks, refusing non-RGBA, interlaced, truncated
 * and bit-flipped files with a telling message, and refusing a stride shorter than a row.
 */
#include "codec/png_decoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>
#include <vector>

#include "codec/png_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kb::PixelFormat;

Bytes randomRgba(std::uint32_t width, std::uint32_t height, unsigned seed) {
    // Runs of repeated pixels mixed with noise, so every filter has work to do.
    std::mt19937 random(seed);
    // Widening to size_t before multiplying keeps width * height * 4 from wrapping in 32 bits.
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // About one pixel in three copies the previous one, once a previous pixel exists.
        const bool repeat = i >= 4 && random() % 3 == 0;
        for (int c = 0; c < 4; ++c)
            pixels[i + c] = repeat ? pixels[i - 4 + c] : std::uint8_t(random());
    }
    return pixels;
}

// libpng as an independent writer: the given colour type, every row filter, interlacing on request.
Bytes writeWithLibpng(const Bytes& rgba, std::uint32_t width, std::uint32_t height, int colourType,
                      bool interlaced) {
    Bytes out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // The write callback appends each block libpng produces to out, found again through the I/O
    // pointer.
    png_set_write_fn(
        writer, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(writer, info, width, height, 8, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Allowing every filter lets libpng choose a different one per row, so the decoder must undo
    // all of them.
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(writer, info);
    // With the RGB colour type, the filler setting makes libpng drop the fourth byte of each input
    // pixel, so the same four-byte rows serve both colour types.
    if (colourType == PNG_COLOR_TYPE_RGB) png_set_filler(writer, 0, PNG_FILLER_AFTER);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4);
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return out;
}

Bytes decode(const Bytes& png, PixelFormat format, std::size_t padding = 0,
             std::string* error = nullptr) {
    auto header = kb::png::readRgbaHeader(png);
    if (!header) {
        if (error) *error = header.error();
        return {};
    }
    // Padding bytes at each row's end are never compared, so any stride at least one row wide must
    // give the same pixels.
    const std::size_t stride = std::size_t{header->width} * 4 + padding;
    Bytes out(stride * header->height, 0xAB);
    kb::Status s = kb::png::decodeRgbaInto(png, out.data(), stride, format);
    if (!s) {
        if (error) *error = s.error();
        return {};
    }
    // Copying just width * 4 bytes per row drops the padding, so the result can be compared with
    // the packed input.
    Bytes packed;
    for (std::uint32_t y = 0; y < header->height; ++y)
        packed.insert(packed.end(), out.begin() + y * stride,
                      out.begin() + y * stride + header->width * 4);
    return packed;
}

// Swapping bytes 0 and 2 of each four-byte pixel turns RGBA order into BGRA order.
Bytes swapRedBlue(Bytes pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

TEST(PngDecoder, givesBackExactlyWhatTheEncoderWroteInBothByteOrders) {
    struct Case {
        std::uint32_t width, height;
        unsigned threads;
    };
    // Sizes range from one pixel to over 900 rows, with odd widths such as 257 and 333, each
    // encoded with its own thread count in the encoder options.
    for (const Case c :
         {Case{1, 1, 1}, Case{3, 7, 2}, Case{257, 3, 3}, Case{333, 211, 4}, Case{64, 900, 0}}) {
        const Bytes pixels = randomRgba(c.width, c.height, c.width * 31 + c.height);
        auto png = kb::png::encodeRgba(
            {pixels.data(), c.width, c.height, std::size_t{c.width} * 4, PixelFormat::Rgba8},
            {c.threads});
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(decode(*png, PixelFormat::Rgba8), pixels) << c.width << "x" << c.height;
        // The BGRA decode also adds 12 padding bytes per row, testing byte order and stride
        // together.
        EXPECT_EQ(decode(*png, PixelFormat::Bgra8, 12), swapRedBlue(pixels))
            << c.width << "x" << c.height;
    }
}

TEST(PngDecoder, undoesEveryRowFilterThatAnotherWriterChooses) {
    const Bytes pixels = randomRgba(97, 61, 7);
    EXPECT_EQ(
        decode(writeWithLibpng(pixels, 97, 61, PNG_COLOR_TYPE_RGBA, false), PixelFormat::Rgba8),
        pixels);
}

TEST(PngDecoder, refusesWhatItDoesNotReadAndDamagedData) {
    const Bytes pixels = randomRgba(40, 30, 3);
    auto ours = kb::png::encodeRgba({pixels.data(), 40, 30, 160, PixelFormat::Rgba8});
    ASSERT_TRUE(ours);
    // Half the file cuts off the image data partway, which must be reported as damaged.
    Bytes truncated(ours->begin(), ours->begin() + std::ptrdiff_t(ours->size() / 2));
    Bytes flipped = *ours;
    flipped[flipped.size() - 20] ^= 0x40;  // inside the zlib trailer or the last block

    struct Case {
        std::string name;
        Bytes png;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"not a PNG", Bytes{'G', 'I', 'F', '8'}, "not a PNG"},
        {"RGB without alpha", writeWithLibpng(pixels, 40, 30, PNG_COLOR_TYPE_RGB, false),
         "only 8-bit RGBA"},
        {"interlaced", writeWithLibpng(pixels, 40, 30, PNG_COLOR_TYPE_RGBA, true),
         "only 8-bit RGBA"},
        {"cut in half", truncated, "damaged"},
        {"a flipped bit", flipped, "damaged"},
    };
    // Each bad input must yield no pixels and an error containing the expected phrase.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(decode(c.png, PixelFormat::Rgba8, 0, &error).empty()) << c.name;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
    }
    Bytes out(40 * 4 * 30);
    // A stride of 159 is one byte short of a 40-pixel row of 160 bytes, so decoding must fail
    // before writing.
    EXPECT_FALSE(kb::png::decodeRgbaInto(*ours, out.data(), 40 * 4 - 1, PixelFormat::Rgba8));
}

}  // namespace
