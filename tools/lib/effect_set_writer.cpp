#include "lib/effect_set_writer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "asset/cat_format.h"
#include "lib/cat_writer.h"
#include "lib/demo_manifest.h"
#include "lib/fx_writer.h"
#include "lib/texture_pack_pictures.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

namespace tools {

namespace {

// Width of a name field, with room for a closing zero. It serves both the cat's name table and the
// records in EffectTextureIds.
constexpr std::size_t kNameChars = 32;

// Refuses 32 characters as well as more, so that a name in a 32-byte field is followed by at least
// one zero. An empty name is refused too.
void CheckName(const std::string& name, const char* what) {
  if (name.empty() || name.size() >= kNameChars)
    throw std::runtime_error(std::string(what) + " name \"" + name + "\" must have 1 to 31 characters");
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::string EffectExtraText(int number, bool pass2d, int preload) {
  // Both ranges are what the columns below can show: -99 and 999 fill three characters, 99 fills
  // two. A wider number would push the later columns out of place.
  if (number < -99 || number > 999)
    throw std::runtime_error("effect number " + std::to_string(number) + " out of range");
  if (preload < 0 || preload > 99)
    throw std::runtime_error("preload count " + std::to_string(preload) + " out of range");
  char text[16];
  // The result has nine characters: number 7 with the 2D pass and preload 1 gives "  7 2D  1".
  // Without the pass two blanks keep the preload column at 7.
  std::snprintf(text, sizeof text, "%3d %s %2d", number, pass2d ? "2D" : "  ", preload);
  return text;
}

Bytes EffectTextureIds(const std::vector<std::string>& names) {
  Bytes b;
  // Holds the last index, not the count, so three names give 2. No names and one name both give 0.
  PutU32(b, names.empty() ? 0u : static_cast<std::uint32_t>(names.size() - 1));
  for (const std::string& n : names) {
    CheckName(n, "texture");
    PutU32(b, 0);
    PutU32(b, static_cast<std::uint32_t>(n.size()));
    PutBytes(b, n.data(), n.size());
    // Fills the name field up to 32 bytes: a four-letter name gets 28 zeros. The CheckName call
    // above keeps this unsigned subtraction from wrapping.
    b.insert(b.end(), kNameChars - n.size(), 0);
  }
  return b;
}

Bytes PlaceholderEffectData(const std::string& name) { return ToBytes("effect placeholder " + name); }

Bytes WriteEffectSet(const EffectSetContent& desc) {
  CatWriter cat;
  cat.SetNameTable(static_cast<std::uint32_t>(kNameChars), kEffectSetExtraStride);
  // The effect entries come first in the parameter section.
  for (const EffectSetEffect& e : desc.effects) {
    const std::string name = "BM_EFF_" + std::to_string(e.number);
    const std::string extra = EffectExtraText(e.number, e.pass2d, e.preload);
    cat.Add(kCatParamTables, name, e.data.empty() ? PlaceholderEffectData(name) : e.data, ToBytes(extra));
  }
  if (!desc.textures.empty()) {
    // Filled in one loop so that image i of the pack and record i of the name entry belong to the
    // same texture.
    std::vector<Bytes> images;
    std::vector<std::string> names;
    for (const EffectSetTexture& t : desc.textures) {
      images.push_back(t.image);
      names.push_back(t.name);
    }
    cat.Add(kCatTextures, "BM_EFF_TEX", WriteTexturePack(images));
    cat.Add(kCatParamTables, "BM_EFF_TEX_ID", EffectTextureIds(names));
  }
  for (const EffectSetModel& m : desc.models) {
    // The name is stored as the entry's extra text, whose stride is 32, so it has the same limit
    // as a texture name. The entries share one entry name and differ by this text.
    CheckName(m.name, "model");
    cat.Add(kCatParamTables, "BM_EFF_MODEL", m.data.empty() ? ToBytes("effect model placeholder " + m.name) : m.data,
            ToBytes(m.name));
  }
  return cat.Build();
}

namespace {
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

EffectSetContent ParseEffectSetSource(const std::string& text, const std::string& source_dir) {
  EffectSetContent desc;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Comments are cut before the words are split. Blank and comment-only lines are then skipped
    // but still counted, so error messages give the true line number.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    const std::string where = "effect set line " + std::to_string(number) + ": ";
    if (kind == "effect") {
      EffectSetEffect e;
      std::string pass, file;
      if (!(words >> e.number >> pass >> e.preload >> file) || (pass != "2D" && pass != "3D"))
        throw std::runtime_error(where + "effect needs: number 2D|3D preload source");
      e.pass2d = pass == "2D";
      try {
        e.data = fx_tools::WriteEffectData(fx_tools::ParseEffectText(ReadText(source_dir + "/" + file)));
      } catch (const std::runtime_error& error) {
        // Adds the set's line and the source's file name to the error, which would otherwise tell
        // only what went wrong inside that file.
        throw std::runtime_error(where + file + ": " + error.what());
      }
      desc.effects.push_back(e);
    } else if (kind == "texture") {
      PictureDesc p;
      std::string name, top, bottom, colour;
      std::uint32_t size = 0;
      if (!(words >> name >> size >> top >> bottom >> p.shape >> colour))
        throw std::runtime_error(where + "texture needs: name size top bottom shape colour");
      // Pictures are square, and the content covers the whole picture.
      p.width = p.height = p.content_width = p.content_height = size;
      // Colours are hexadecimal RRGGBB without a prefix: "FF8000" becomes 0xFF8000.
      p.top = static_cast<std::uint32_t>(std::stoul(top, nullptr, 16));
      p.bottom = static_cast<std::uint32_t>(std::stoul(bottom, nullptr, 16));
      p.shape_colour = static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16));
      const Bytes rgb = DrawPicture(p);
      Bytes png = image::EncodeImageFile(image::FileKind::Png, size, size, 3, rgb.data());
      // An empty result is how a failed encoding shows here.
      if (png.empty()) throw std::runtime_error(where + "texture " + name + " could not be encoded");
      desc.textures.push_back({name, std::move(png)});
    } else if (kind == "model") {
      EffectSetModel m;
      std::string file;
      if (!(words >> m.name >> file)) throw std::runtime_error(where + "model needs: name source");
      try {
        m.data = fx_tools::WriteModelData(fx_tools::ParseModelText(ReadText(source_dir + "/" + file)));
      } catch (const std::runtime_error& error) {
        throw std::runtime_error(where + file + ": " + error.what());
      }
      desc.models.push_back(m);
    } else {
      throw std::runtime_error(where + "unknown item " + kind);
    }
  }
  return desc;
}

void RegisterEffectSetDemoGenerators() {
  RegisterDemoGenerator("effect-set", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 1) throw std::runtime_error("effect-set needs its source file");
    const std::string text = ReadText(call.sourceDir + "/" + call.args[0]);
    return std::vector<std::pair<std::string, Bytes>>{
        {name, WriteEffectSet(ParseEffectSetSource(text, call.sourceDir))}};
  });
}

}  // namespace tools
