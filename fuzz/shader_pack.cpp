// The shader-pack reader on arbitrary bytes: it must refuse or accept without
// reading outside the image, and an accepted pack must answer every lookup
// inside its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "graphics/cshader_bank.h"
#include "lib/shader_pack.h"

namespace {

// A small valid pack: raw input rarely gets past the cat headers and the
// 2,000-byte program table, so most runs edit this one instead.
std::vector<std::uint8_t> BasePack() {
  std::vector<std::vector<std::uint8_t>> vs = {{'a'}, {'b', 'c'}, {'d'}, {'e'}}, ps = {{'f'}, {'g'}};
  std::vector<std::uint8_t> table(kShaderProgramIdCount * sizeof(ShaderProgramEntry), 0xFF);
  for (int id = 0; id < 3; ++id) {
    ShaderProgramEntry e{0, 2, static_cast<std::int16_t>(id & 1), -1, -1, -1, 0x31314D52u, 0, 1};
    std::memcpy(table.data() + id * sizeof e, &e, sizeof e);
  }
  std::vector<std::uint8_t> flags(8, 0);
  flags[4] = 0x6;
  return shader_pack::WriteCatType0({shader_pack::WriteCatType0(vs), shader_pack::WriteCatType0(ps), table, flags});
}

void Check(const std::vector<std::uint8_t>& image) {
  ShaderPackView view;
  if (!ParseShaderPack(image.data(), image.size(), &view)) return;
  volatile std::uint32_t sink = 0;
  for (int i = 0; i < view.vertex_count; ++i) {
    const ShaderCode c = view.VertexShader(i);
    for (std::uint32_t k = 0; c.code && k < c.size; ++k) sink = sink + static_cast<std::uint8_t>(c.code[k]);
  }
  for (int i = 0; i < view.pixel_count; ++i) {
    const ShaderCode c = view.PixelShader(i);
    for (std::uint32_t k = 0; c.code && k < c.size; ++k) sink = sink + static_cast<std::uint8_t>(c.code[k]);
    sink = sink + view.PixelFlags(i);
  }
  for (int id = 0; id < kShaderProgramIdCount; ++id) sink = sink + view.Program(id)->key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Off), true);
  static const std::vector<std::uint8_t> base = BasePack();
  (void)quiet;
  // The input as a pack of exactly its own size (the sanitizer sees any read past it).
  Check(std::vector<std::uint8_t>(data, data + size));
  // The input as edits of the base pack: a length to cut to, then (offset, byte) triples.
  if (size < 2) return 0;
  std::vector<std::uint8_t> edited = base;
  const std::size_t cut = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (base.size() + 1);
  for (std::size_t i = 2; i + 2 < size; i += 3) {
    const std::size_t at = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % base.size();
    edited[at] = data[i + 2];
  }
  if (cut > 0) edited.resize(cut);
  Check(edited);
  return 0;
}
