// Image files: PNG, TGA and BMP through the picture decoder, DDS through our own
// reader, block-compressed levels kept or decoded.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/image/image_file_reader.h"
#include "platform/image/image_file_writer.h"

using gfx::Format;
using image::DecodedImage;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a file that is expected to be good and returns a copy of its first level. A failure is
// recorded with the decoder's reason but does not stop the test, and a picture without levels
// gives an empty vector, so check the size before reading texels.
Bytes Decode(const Bytes& file, bool keep, DecodedImage* out) {
  std::string error;
  EXPECT_TRUE(image::DecodeImageFile(file.data(), file.size(), keep, out, &error)) << error;
  return out->levels.empty() ? Bytes{} : out->levels[0];
}

// B, G, R, A of texel i of a decoded A8R8G8B8 level.
std::array<int, 4> Texel(const Bytes& level, int i) {
  // There is no bounds check: the level must hold at least 4 * i + 4 bytes.
  return {level[4 * i], level[4 * i + 1], level[4 * i + 2], level[4 * i + 3]};
}

// Each case is written by our own encoder and read back. The encoder takes red first and the
// decoder gives blue first, so 1, 2, 3, 4 comes back as 3, 2, 1, 4. One grey value fills all three
// colours, and a source without alpha gets 255.
TEST(PictureFiles, ChannelsBecomeBgraAndGreyStaysGrey) {
  struct Case {
    image::FileKind kind;
    int channels;
    Bytes pixels;                      // two texels
    std::array<int, 4> first, second;  // B, G, R, A
  };
  const Case cases[] = {
      {image::FileKind::Png, 1, {10, 200}, {10, 10, 10, 255}, {200, 200, 200, 255}},
      {image::FileKind::Png, 2, {10, 77, 200, 0}, {10, 10, 10, 77}, {200, 200, 200, 0}},
      {image::FileKind::Png, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4}, {7, 6, 5, 8}},
      {image::FileKind::Tga, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4}, {7, 6, 5, 8}},
      {image::FileKind::Tga, 1, {90, 30}, {90, 90, 90, 255}, {30, 30, 30, 255}},
      {image::FileKind::Bmp, 3, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 255}, {6, 5, 4, 255}},
  };
  for (const Case& c : cases) {
    const Bytes file = image::EncodeImageFile(c.kind, 2, 1, c.channels, c.pixels.data());
    ASSERT_FALSE(file.empty());
    DecodedImage img;
    const Bytes level = Decode(file, true, &img);
    EXPECT_EQ(img.format, Format::A8R8G8B8);
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.height, 1u);
    // Two texels of four bytes; it has to stop the test here, as the Texel calls below would read
    // past a shorter level.
    ASSERT_EQ(level.size(), 8u);
    EXPECT_EQ(Texel(level, 0), c.first) << static_cast<int>(c.kind) << "/" << c.channels;
    EXPECT_EQ(Texel(level, 1), c.second) << static_cast<int>(c.kind) << "/" << c.channels;
  }
}

TEST(PictureFiles, GarbageIsRefusedWithAReason) {
  // No data at all, too little for any header, bytes without meaning, and the first four bytes of
  // the PNG signature with the rest wrong, so that matching the start alone is not enough.
  const Bytes cases[] = {{}, {1, 2}, Bytes(64, 0x55), {0x89, 'P', 'N', 'G', 0, 0, 0, 0}};
  for (const Bytes& b : cases) {
    DecodedImage img;
    std::string error;
    EXPECT_FALSE(image::DecodeImageFile(b.data(), b.size(), true, &img, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PictureFiles, DataThatCannotHoldItsStatedPixelsIsRefusedBeforeDecoding) {
  Bytes pixels(64 * 64 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 / 5);
  for (image::FileKind kind : {image::FileKind::Png, image::FileKind::Tga, image::FileKind::Bmp}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const Bytes file = image::EncodeImageFile(kind, 64, 64, 4, pixels.data());
    ASSERT_FALSE(file.empty());
    DecodedImage img;
    std::string error;
    // The whole file has to decode first; otherwise the refusal of the shortened copy below would
    // prove nothing.
    EXPECT_TRUE(image::DecodeImageFile(file.data(), file.size(), true, &img, &error)) << error;
    // Cut short: the rest of the picture would be made up.
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 3 / 4));
    EXPECT_FALSE(image::DecodeImageFile(cut.data(), cut.size(), true, &img, &error));
    EXPECT_FALSE(error.empty());
  }
  // A small real file whose size fields are overwritten. `width_at` and `height_at` are byte
  // offsets into the file, and `reason` is a part of the error text that tells which check refused
  // it.
  struct Forged {
    const char* what;
    image::FileKind kind;
    std::size_t width_at, height_at;
    bool big_endian;
    std::uint32_t width, height;
    const char* reason;
  };
  // The two reasons separate two checks. 3000 x 2000 is 6,000,000 pixels, refused because the few
  // bytes present cannot hold them; 5119 x 3589 (18,372,091) and 5000 x 5000 (25,000,000) are
  // refused for their size alone.
  const Forged cases[] = {
      {"TGA stating 3000 x 2000", image::FileKind::Tga, 12, 14, false, 3000, 2000, "cannot hold"},
      {"TGA stating 5119 x 3589", image::FileKind::Tga, 12, 14, false, 5119, 3589, "larger than"},
      {"BMP stating 3000 x 2000", image::FileKind::Bmp, 18, 22, false, 3000, 2000, "cannot hold"},
      {"PNG stating 5000 x 5000", image::FileKind::Png, 16, 20, true, 5000, 5000, "larger than"},
  };
  for (const Forged& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = image::EncodeImageFile(c.kind, 2, 2, 4, pixels.data());
    // Keeps the writes of `put` inside the file: the furthest one covers at most four bytes from
    // `height_at`.
    ASSERT_GT(file.size(), c.height_at + 4);
    // Writes the low `bytes` bytes of v in the format's byte order. 3000 (0x0BB8) in two
    // little-endian bytes becomes B8 0B; 5000 (0x1388) in four big-endian bytes becomes 00 00 13
    // 88, the first shifted down by 24 bits.
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >>
                                                                           (8 * (c.big_endian ? bytes - 1 - i : i)));
    };
    // TGA stores its sizes in 16 bits, BMP and PNG in 32. Four bytes at the TGA's width would run
    // over its height.
    const int bytes = c.kind == image::FileKind::Tga ? 2 : 4;
    put(c.width_at, c.width, bytes);
    put(c.height_at, c.height, bytes);
    DecodedImage img;
    std::string error;
    EXPECT_FALSE(image::DecodeImageFile(file.data(), file.size(), true, &img, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Refused before decoding means that no level was produced, not even a partly filled one.
    EXPECT_TRUE(img.levels.empty());
  }
}

TEST(PictureFiles, AFileCutInsideItsHeaderIsRefused) {
  const std::uint8_t pixels[16] = {};
  const Bytes bmp = image::EncodeImageFile(image::FileKind::Bmp, 2, 2, 4, pixels);
  // A grey run-length TGA header stating 3855 x 3871 pixels, cut at 17 bytes:
  // decoding it would make up 15 million pixels from nothing.
  const Bytes tga = {0x10, 0x00, 0x0B, 0x00, 0x23, 0x00, 0x17, 0x0F, 0x0F,
                     0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x1F, 0x0F, 0x20};
  // `file` is a reference, so the vectors named in the table must outlive it; here they are locals
  // of the same test.
  struct Cut {
    const char* what;
    const Bytes& file;
    std::size_t size;
  };
  // BMP cuts just before and inside the compression word that follows the
  // size fields: the size check itself must not read past the data.
  const Cut cuts[] = {{"BMP at 30", bmp, 30}, {"BMP at 31", bmp, 31}, {"TGA at 17", tga, 17}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.size, c.file.size());
    // The cut is copied into a vector of its own instead of passing the full file with a smaller
    // size. A read past the end then leaves the allocation, where a memory checker can see it,
    // rather than finding the original's bytes.
    const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.size));
    DecodedImage img;
    std::string error;
    EXPECT_FALSE(image::DecodeImageFile(cut.data(), cut.size(), true, &img, &error));
    EXPECT_NE(error.find("cannot hold"), std::string::npos) << error;
  }
}

TEST(PictureFiles, APngChunkHeaderInTheLastBytesMustHoldItsStatedLength) {
  const std::uint8_t pixels[16] = {};
  const Bytes png = image::EncodeImageFile(image::FileKind::Png, 2, 2, 4, pixels);
  // The end chunk taken off below is 12 bytes long: four of length, four of type, no data and four
  // of checksum.
  ASSERT_GT(png.size(), 12u);
  // The end chunk gives way to the length and type of a 1.6 GB picture chunk
  // with fewer bytes behind it than a chunk's frame: the decoder would reserve
  // what it claims before reading on.
  for (std::size_t tail = 8; tail < 12; ++tail) {
    SCOPED_TRACE(tail);
    Bytes file(png.begin(), png.end() - 12);
    const std::uint8_t header[] = {0x60, 0x82, 0x00, 0x00, 'I', 'D', 'A', 'T'};
    file.insert(file.end(), header, header + 8);
    // Pads with tail - 8 zero bytes, so the file ends `tail` bytes after the start of the forged
    // header.
    file.resize(file.size() + tail - 8);
    DecodedImage img;
    std::string error;
    EXPECT_FALSE(image::DecodeImageFile(file.data(), file.size(), true, &img, &error));
    EXPECT_NE(error.find("cannot hold"), std::string::npos) << error;
  }
}

// One 4x4 block of each kind and what its first row decodes to.
Bytes Dxt1Block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
  // Two 16-bit colours, then two bits per texel, the first texel in the lowest bits. Indices of
  // 0xE4 (binary 11 10 01 00) thus give texels 0 to 3 the entries 0, 1, 2 and 3. memcpy keeps the
  // machine's byte order, which must be little-endian to match the format.
  Bytes b(8);
  std::memcpy(&b[0], &c0, 2);
  std::memcpy(&b[2], &c1, 2);
  std::memcpy(&b[4], &indices, 4);
  return b;
}

// Each block is read twice: kept, its bytes must come back untouched in their own format; decoded,
// its first row must match the table. That row uses all four palette entries, so one row covers
// the whole colour rule.
TEST(DdsFiles, BlockCompressedLevelsDecode) {
  struct Case {
    const char* what;
    Format format;
    Bytes block;
    std::array<std::array<int, 4>, 4> row;  // texels 0-3 as B, G, R, A
  };
  // 0xF800 is pure red and 0x001F pure blue. With the larger value first, entries 2 and 3 are
  // mixed in thirds: red 170 with blue 85, then the reverse. The DXT1 case with the colours
  // swapped gets the half-way mix of 127 and a transparent entry instead.
  Bytes dxt3 = Dxt1Block(0xF800, 0x001F, 0xE4);
  // Four bits of alpha per texel, low half first: F gives 15 * 17 = 255 for texel 0 and 8 gives 8
  // * 17 = 136 for texel 1; the others are 0.
  Bytes dxt3_alpha = {0x8F, 0x00, 0, 0, 0, 0, 0, 0};
  dxt3.insert(dxt3.begin(), dxt3_alpha.begin(), dxt3_alpha.end());
  // End points 255 and 0, then three bits per texel. 0x0E88 read from the low end gives the codes
  // 0, 1, 2 and 7: the two end points, 6/7 of 255 (219) and 1/7 of 255 (36).
  Bytes dxt5 = {255, 0, 0x88, 0x0E, 0, 0, 0, 0};
  const Bytes colour = Dxt1Block(0xF800, 0x001F, 0xE4);
  // The alpha half comes before the colour half in the 16-byte block.
  dxt5.insert(dxt5.end(), colour.begin(), colour.end());
  const Case cases[] = {
      {"four colours",
       Format::Dxt1,
       Dxt1Block(0xF800, 0x001F, 0xE4),
       {{{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}}}},
      {"three colours and transparent",
       Format::Dxt1,
       Dxt1Block(0x001F, 0xF800, 0xE4),
       {{{255, 0, 0, 255}, {0, 0, 255, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}}},
      {"explicit alpha", Format::Dxt3, dxt3, {{{0, 0, 255, 255}, {255, 0, 0, 136}, {85, 0, 170, 0}, {170, 0, 85, 0}}}},
      {"interpolated alpha",
       Format::Dxt5,
       dxt5,
       {{{0, 0, 255, 255}, {255, 0, 0, 0}, {85, 0, 170, 219}, {170, 0, 85, 36}}}},
  };
  for (const Case& c : cases) {
    const Bytes file = image::EncodeDds(c.format, 4, 4, {c.block});
    DecodedImage kept, decoded;
    const Bytes raw = Decode(file, true, &kept);
    EXPECT_EQ(kept.format, c.format) << c.what;
    EXPECT_EQ(raw, c.block) << c.what;
    const Bytes level = Decode(file, false, &decoded);
    EXPECT_EQ(decoded.format, Format::A8R8G8B8) << c.what;
    // 4 x 4 texels of four bytes.
    ASSERT_EQ(level.size(), 64u) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Texel(level, i), c.row[i]) << c.what << " texel " << i;
  }
}

TEST(DdsFiles, MipChainsAndSmallBlocksKeepTheirSizes) {
  // 8x4 DXT1 with three levels: 2 blocks, 1 block, 1 block.
  const Bytes block = Dxt1Block(0xFFFF, 0x0000, 0);
  // Level 0 is two blocks wide and one high, so the same block is stored twice.
  const Bytes l0 = [&] {
    Bytes b = block;
    b.insert(b.end(), block.begin(), block.end());
    return b;
  }();
  const Bytes file = image::EncodeDds(Format::Dxt1, 8, 4, {l0, block, block});
  DecodedImage img;
  Decode(file, false, &img);
  ASSERT_EQ(img.levels.size(), 3u);
  // The decoded levels have the picture's sizes, 8 x 4, 4 x 2 and 2 x 1, not those of the blocks:
  // the last two are each stored as a full 4 x 4 block, and the texels outside the level are
  // dropped.
  EXPECT_EQ(img.levels[0].size(), 8u * 4 * 4);
  EXPECT_EQ(img.levels[1].size(), 4u * 2 * 4);
  EXPECT_EQ(img.levels[2].size(), 2u * 1 * 4);
  EXPECT_EQ(Texel(img.levels[2], 1), (std::array<int, 4>{255, 255, 255, 255}));
}

// Uncompressed layouts come out as A8R8G8B8; grey feeds red, green and blue.
TEST(DdsFiles, MaskedLayoutsBecomeBgra) {
  // Starts from a valid 2 x 1 L8 file and overwrites the seven header words from byte 80 on:
  // flags, four-character code (0 here), bit count and the four channel masks. The texels must
  // already be laid out for the new bit count.
  auto with_format = [](std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                        std::uint32_t a, const Bytes& texels) {
    Bytes d = image::EncodeDds(Format::L8, 2, 1, {texels});
    const std::uint32_t words[] = {flags, 0, bits, r, g, b, a};
    std::memcpy(&d[80], words, sizeof words);
    return d;
  };
  struct Case {
    const char* what;
    Bytes file;
    std::array<int, 4> second;
  };
  // The second texel is the one compared, so a wrong step between texels shows up. In R5G6B5 the
  // bytes 00 F8 form 0xF800, where the full five bits of red widen to 255. X8R8G8B8 has no alpha
  // mask, so its fourth byte, 4, is ignored and alpha is 255.
  const Case cases[] = {
      {"L8", with_format(0x20000, 8, 0xFF, 0, 0, 0, {0, 120}), {120, 120, 120, 255}},
      {"A8L8", with_format(0x20001, 16, 0xFF, 0, 0, 0xFF00, {0, 0, 120, 60}), {120, 120, 120, 60}},
      {"R5G6B5", with_format(0x40, 16, 0xF800, 0x07E0, 0x001F, 0, {0, 0, 0x00, 0xF8}), {0, 0, 255, 255}},
      {"X8R8G8B8", with_format(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, {0, 0, 0, 0, 1, 2, 3, 4}), {1, 2, 3, 255}},
      {"A8", with_format(0x2, 8, 0, 0, 0, 0xFF, {0, 99}), {0, 0, 0, 99}},
  };
  for (const Case& c : cases) {
    DecodedImage img;
    const Bytes level = Decode(c.file, true, &img);
    EXPECT_EQ(img.format, Format::A8R8G8B8) << c.what;
    ASSERT_EQ(level.size(), 8u) << c.what;
    EXPECT_EQ(Texel(level, 1), c.second) << c.what;
  }
}

TEST(DdsFiles, MalformedHeadersAndShortLevelsAreRefused) {
  // A full DXT5 chain: 8 x 8 takes four blocks of 16 bytes, and 4 x 4, 2 x 2 and 1 x 1 take one
  // block each.
  const Bytes good = image::EncodeDds(Format::Dxt5, 8, 8, {Bytes(64), Bytes(16), Bytes(16), Bytes(16)});
  // Returns a fresh copy with one 32-bit word replaced at a byte offset of the file, so each case
  // differs from the good file only in the field it names.
  auto patch = [&](std::size_t at, std::uint32_t v) {
    Bytes d = good;
    std::memcpy(&d[at], &v, 4);
    return d;
  };
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 100)},
      {"wrong header size", patch(4, 100)},
      {"zero width", patch(16, 0)},
      {"too tall", patch(12, 9000)},
      {"cube map", patch(112, 0x200)},
      {"unknown four-character code", patch(84, 0x31495441)},
      {"last level cut short", Bytes(good.begin(), good.end() - 1)},
      {"level 0 larger than the data", patch(16, 4096)},
      {"bit count of 12",
       [&] {
         // The pixel format is switched away from a four-character code first; otherwise the bit
         // count written next would not be the reason for the refusal.
         Bytes d = patch(80, 0x40);
         std::uint32_t bits = 12;
         std::memcpy(&d[88], &bits, 4);
         return d;
       }()},
  };
  for (const Case& c : cases) {
    DecodedImage img;
    std::string error;
    EXPECT_FALSE(image::DecodeImageFile(c.file.data(), c.file.size(), true, &img, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A mip count larger than the chain is cut to the chain.
  DecodedImage img;
  std::string error;
  const Bytes huge_count = patch(28, 1000);
  ASSERT_TRUE(image::DecodeImageFile(huge_count.data(), huge_count.size(), true, &img, &error)) << error;
  // 8, 4, 2, 1: the chain ends after four levels, whatever count the header states.
  EXPECT_EQ(img.levels.size(), 4u);
}

}  // namespace

namespace {

// A 2 x 1 TGA with a colour map of two 8-bit entries: one channel per
// entry, but a palette picture all the same.
Bytes ColourMappedTga() {
  // The pixels index the map in reverse order, so the first texel must come out as 200. A reader
  // that took the indices for grey values would give 1.
  Bytes t = {0, 1, 1, 0, 0, 2, 0, 8, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20};
  t.insert(t.end(), {10, 200});  // the map
  t.insert(t.end(), {1, 0});     // the pixels
  return t;
}

}  // namespace

// Only pictures stored as one 8-bit grey channel count as grey sources, and
// only they give grey maps.
TEST(GreyPictures, GreySourcesAreReportedAndGiveTheirBytes) {
  const Bytes grey = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2, rows from the top
  // These pictures have the same value in every channel, so they look grey. They must still be
  // turned down, as it is the way of storing that counts, not the colours.
  const Bytes rgb(4 * 2 * 3, 9), grey_alpha(4 * 2 * 2, 9), rgba(4 * 2 * 4, 9);
  // The 4 x 2 counterpart of the header rewrite used for the masked layouts, with the luminance
  // mask fixed at the low byte.
  auto dds_l8 = [&](std::uint32_t flags, std::uint32_t bits, std::uint32_t alpha_mask, const Bytes& texels) {
    Bytes d = image::EncodeDds(Format::L8, 4, 2, {texels});
    const std::uint32_t words[] = {flags, 0, bits, 0xFF, 0, 0, alpha_mask};
    std::memcpy(&d[80], words, sizeof words);
    return d;
  };
  struct Case {
    const char* what;
    Bytes file;
    bool grey;
  };
  const Case cases[] = {
      {"PNG grey", image::EncodeImageFile(image::FileKind::Png, 4, 2, 1, grey.data()), true},
      {"TGA grey", image::EncodeImageFile(image::FileKind::Tga, 4, 2, 1, grey.data()), true},
      {"DDS L8", dds_l8(0x20000, 8, 0, grey), true},
      {"PNG grey+alpha", image::EncodeImageFile(image::FileKind::Png, 4, 2, 2, grey_alpha.data()), false},
      {"PNG RGB", image::EncodeImageFile(image::FileKind::Png, 4, 2, 3, rgb.data()), false},
      {"TGA RGBA", image::EncodeImageFile(image::FileKind::Tga, 4, 2, 4, rgba.data()), false},
      {"BMP from grey", image::EncodeImageFile(image::FileKind::Bmp, 4, 2, 1, grey.data()), false},
      {"DDS A8L8", dds_l8(0x20001, 16, 0xFF00, Bytes(16, 3)), false},
  };
  for (const Case& c : cases) {
    DecodedImage img;
    std::string error;
    // The picture must decode in every case, so a false grey flag below means "not grey" and not
    // "not readable".
    ASSERT_TRUE(image::DecodeImageFile(c.file.data(), c.file.size(), true, &img, &error)) << c.what << ": " << error;
    EXPECT_EQ(img.grey_source, c.grey) << c.what;
    image::GreyMap map;
    // The flag on the decoded picture and the success of the grey map have to agree, case by case.
    EXPECT_EQ(image::DecodeGreyMap(c.file.data(), c.file.size(), &map, &error), c.grey) << c.what;
    if (c.grey) {
      EXPECT_EQ(map.width, 4u) << c.what;
      EXPECT_EQ(map.height, 2u) << c.what;
      // The stored bytes come back unchanged and with the top row first, in all three file kinds.
      EXPECT_EQ(map.bytes, grey) << c.what;
    } else {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
  const Bytes mapped = ColourMappedTga();
  DecodedImage img;
  const Bytes level = Decode(mapped, true, &img);
  EXPECT_EQ(Texel(level, 0), (std::array<int, 4>{200, 200, 200, 255})) << "the map is read";
  EXPECT_FALSE(img.grey_source) << "a colour-mapped TGA";
  image::GreyMap map;
  std::string error;
  // The temporary vector lives until the end of the full expression, so its data is still valid
  // during the call.
  EXPECT_FALSE(image::DecodeGreyMap(Bytes{1, 2, 3}.data(), 3, &map, &error)) << "unreadable data";
}

TEST(GreyPictures, ScalingInterpolatesBetweenPixelCentres) {
  // 2 x 1: blue 0 and 200, alpha 255 and 55.
  const Bytes src = {0, 10, 20, 255, 200, 10, 20, 55};
  // Twice as wide, and twice as high from a single row: with nothing to blend vertically, both
  // result rows must be equal.
  const Bytes wide = image::ScaleBgra(src, 2, 1, 4, 2);
  ASSERT_EQ(wide.size(), 4u * 2 * 4);
  // Centres at 0.25, 0.75, 1.25, 1.75 source pixels: clamped, 1/4, 3/4, clamped.
  const int blue[4] = {0, 50, 150, 200}, alpha[4] = {255, 205, 105, 55};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // The second pixel's centre, 0.75, lies a quarter of the way from 0.5 to 1.5: blue 0 + 200 /
      // 4 = 50, alpha 255 - 200 / 4 = 205. Alpha is blended on its own and does not weight the
      // colours.
      EXPECT_EQ(Texel(wide, y * 4 + x), (std::array<int, 4>{blue[x], 10, 20, alpha[x]})) << x << "," << y;
    }
  EXPECT_EQ(image::ScaleBgra(src, 2, 1, 2, 1), src) << "same size is a copy";
  // 2 x 2 needs 16 bytes and `src` has 8. Such input, like a target width of zero below, gives an
  // empty result.
  EXPECT_TRUE(image::ScaleBgra(src, 2, 2, 4, 4).empty()) << "source shorter than its size";
  EXPECT_TRUE(image::ScaleBgra(src, 2, 1, 0, 4).empty());
}
