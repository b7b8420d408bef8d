/*
 * Tests DecodeImageFile on DDS images built in memory, so no image files are needed. Dds writes a
 * header and a filler payload; the first test runs a table of such buffers with the expected
 * outcome of each, then tries cut-short and null input. The second patches the same header into an
 * uncompressed layout and also feeds bytes that are no image.
 */
#include "platform/gfx/image_file.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gfx;

namespace {

// The payload size is given apart from the dimensions, so a case can declare more data than it
// carries.
std::vector<std::uint8_t> Dds(std::uint32_t w, std::uint32_t h, std::uint32_t mips, std::uint32_t fourcc,
                              std::size_t payload, std::uint32_t caps2 = 0) {
  // The 0xAB filler stays only in the payload; header fields not put below read as 0.
  std::vector<std::uint8_t> d(128 + payload, 0xAB);
  std::memset(d.data(), 0, 128);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put(0, 0x20534444);
  put(4, 124);
  put(8, 0x1007 | (mips > 1 ? 0x20000 : 0));
  put(12, h);
  put(16, w);
  put(28, mips);
  put(76, 32);
  put(80, 0x4);
  put(84, fourcc);
  put(112, caps2);
  return d;
}

}  // namespace

TEST(ImageFile, DdsLevelsAreCheckedAgainstTheData) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    bool ok;
    Format format;
    std::size_t levels;
  };
  const std::uint32_t dxt1 = static_cast<std::uint32_t>(Format::Dxt1);
  const std::uint32_t dxt5 = static_cast<std::uint32_t>(Format::Dxt5);
  // The short chain carries 55 of its 56 bytes. The 2x2 float rows hold four pixels, so 64, 32 and
  // 16 bytes mean 16, 8 and 4 per pixel.
  const Case cases[] = {
      // 8x8 DXT1: 32 bytes, then 4x4: 8, 2x2: 8, 1x1: 8.
      {"full mip chain", Dds(8, 8, 4, dxt1, 56), true, Format::Dxt1, 4},
      {"mip count above the chain is cut", Dds(8, 8, 9, dxt1, 56), true, Format::Dxt1, 4},
      {"last level missing", Dds(8, 8, 4, dxt1, 55), false, Format::Unknown, 0},
      {"DXT5 blocks are 16 bytes", Dds(4, 4, 1, dxt5, 16), true, Format::Dxt5, 1},
      {"float formats by number", Dds(2, 2, 1, 116, 64), true, Format::A32B32G32R32F, 1},
      {"half float", Dds(2, 2, 1, 113, 32), true, Format::A16B16G16R16F, 1},
      {"R32F", Dds(2, 2, 1, 114, 16), true, Format::R32F, 1},
      {"unknown four-character code", Dds(4, 4, 1, 0x31495441, 64), false, Format::Unknown, 0},
      {"cube map", Dds(4, 4, 1, dxt1, 48, 0x200), false, Format::Unknown, 0},
      {"zero width", Dds(0, 4, 1, dxt1, 8), false, Format::Unknown, 0},
      {"huge size", Dds(1u << 20, 4, 1, dxt1, 8), false, Format::Unknown, 0},
  };
  for (const Case& c : cases) {
    DecodedImage img;
    std::string err;
    EXPECT_EQ(DecodeImageFile(c.data.data(), c.data.size(), &img, &err), c.ok) << c.what << ": " << err;
    if (c.ok) {
      EXPECT_EQ(img.format, c.format) << c.what;
      EXPECT_EQ(img.levels.size(), c.levels) << c.what;
    } else {
      // A refusal must also give a reason.
      EXPECT_FALSE(err.empty()) << c.what;
    }
  }
  DecodedImage img;
  std::string err;
  // The buffer has 136 bytes, but passing 100 ends the input inside the 128-byte header.
  const auto header_only = Dds(4, 4, 1, dxt1, 8);
  EXPECT_FALSE(DecodeImageFile(header_only.data(), 100, &img, &err));
  EXPECT_FALSE(DecodeImageFile(nullptr, 0, &img, &err));
}

TEST(ImageFile, UncompressedDdsAndNonImages) {
  // Two pixels of 4 bytes fill the 8-byte payload.
  std::vector<std::uint8_t> d = Dds(2, 1, 1, 0, 8);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put(80, 0x40);  // RGB, no alpha bits
  put(88, 32);
  put(92, 0xFF0000);
  put(96, 0xFF00);
  put(100, 0xFF);
  DecodedImage img;
  std::string err;
  ASSERT_TRUE(DecodeImageFile(d.data(), d.size(), &img, &err)) << err;
  EXPECT_EQ(img.format, Format::X8R8G8B8);
  EXPECT_EQ(img.width, 2u);
  const std::uint8_t junk[64] = {1, 2, 3, 4};
  EXPECT_FALSE(DecodeImageFile(junk, sizeof junk, &img, &err));
}
