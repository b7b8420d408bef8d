/*
 * Packs image files into one byte buffer: header words, offset table, then image data. The front
 * is reserved as zeros and patched last, because offsets and total size are known only once the
 * images are appended.
 */
#include "lib/texture_pack_writer.h"

#include <cstring>

#include "graphics/ctexture.h"

namespace tools {
namespace {
std::size_t Align16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }
void Put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<std::uint8_t> WriteTexturePack(const std::vector<std::vector<std::uint8_t>>& images) {
  const std::size_t table_end = sizeof(TexturePackHeader) + 4 * images.size();
  const std::size_t data_offset = Align16(table_end);
  std::vector<std::uint8_t> pack(data_offset, 0);
  std::vector<std::uint32_t> offsets;
  for (const auto& img : images) {
    // Pads before each image, not after, so the last one has no tail padding: images of 20 and 5
    // bytes get offsets 0 and 32, data size 37.
    pack.resize(data_offset + Align16(pack.size() - data_offset), 0);
    offsets.push_back(static_cast<std::uint32_t>(pack.size() - data_offset));
    pack.insert(pack.end(), img.begin(), img.end());
  }
  Put32(pack, 0, static_cast<std::uint32_t>(data_offset));
  Put32(pack, 4, static_cast<std::uint32_t>(images.size()));
  Put32(pack, 8, static_cast<std::uint32_t>(pack.size() - data_offset));
  for (std::size_t i = 0; i < offsets.size(); ++i) Put32(pack, 12 + 4 * i, offsets[i]);
  return pack;
}

}  // namespace tools
