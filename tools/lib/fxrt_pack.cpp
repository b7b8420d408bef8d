/*
 * Builds the vertex and pixel shader text for each technique row from three family sources and
 * serialises the results as named binary entries. BuildPack has FeaturesOfRow decode a row number
 * into switches, puts those a stage mentions in front of its text and interns the result, so rows
 * differing only in switches a stage ignores share one program. WriteSection and WriteTechniques
 * then lay out the texts and the row table. Table rows refer to programs by their position in the
 * sections, so the vertex and pixel entries have to come from the same sources.
 */
#include "lib/fxrt_pack.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/shader_pack.h"

namespace fxrt_pack {
namespace {

// Layer-2 mode slots 1-6 and what each turns on.
const char* const kSlotSwitch[7] = {nullptr, "L2_ADD", "L2_SUB", "L2_MUL", "L2_INVERT", "NORMAL_MAP", "DISTORT"};

// Read in step with kGpuPassStage by program index. gpu_draw.glsl is listed twice because its
// vertex and pixel stages are separate programs.
constexpr const char* kGpuPassFiles[kFxGpuPassPrograms] = {"gpu_target.glsl", "gpu_draw.glsl", "gpu_init.glsl",
                                                           "gpu_update.glsl", "gpu_draw.glsl"};
constexpr const char* kGpuPassStage[kFxGpuPassPrograms] = {"VERTEX", "VERTEX", "PIXEL", "PIXEL", "PIXEL"};

// `slot` must be 0 to 6, which the divisions in FeaturesOfRow ensure: 223 / 32 and 895 / 128 both
// give 6.
void AddLayer2(RowFeatures& f, int slot) {
  if (slot == 0) return;
  f.switches.push_back("LAYER2");
  f.switches.push_back(kSlotSwitch[slot]);
}

bool ReadFile(const std::string& path, std::string* out) {
  // Binary mode keeps line endings as stored. An empty file still succeeds, with empty text.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Whether `name` occurs in `text` as a whole word.
bool NamesWord(const std::string& text, const std::string& name) {
  auto word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  // A rejected hit moves the search on by one character: looking for FOG in "FOGGY FOG" skips the
  // first hit because a G follows, then accepts the second.
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool before = at > 0 && word(text[at - 1]);
    const bool after = at + name.size() < text.size() && word(text[at + name.size()]);
    if (!before && !after) return true;
  }
  return false;
}

// One stage of a family with the switches its text names.
std::string Variant(const std::string& stage_text, const std::string& stage, const std::vector<std::string>& switches) {
  // Switches keep the order FeaturesOfRow pushed them in, so equal feature sets give
  // byte-identical text, which Intern relies on to find duplicates.
  std::string head = "#define " + stage + "\n";
  for (const std::string& s : switches)
    if (NamesWord(stage_text, s)) head += "#define " + s + "\n";
  return head + stage_text;
}

// Returns the position of `text` in `texts`, appending it on first sight. Both containers must
// grow only through here, or the stored positions stop matching.
int Intern(std::vector<std::string>& texts, std::map<std::string, int>& index, const std::string& text) {
  const auto found = index.find(text);
  if (found != index.end()) return found->second;
  const int at = static_cast<int>(texts.size());
  texts.push_back(text);
  index.emplace(text, at);
  return at;
}

bool LoadFamily(const std::string& dir, const std::string& file, std::string* compact, std::string* error) {
  std::string text, resolved;
  if (!ReadFile(dir + "/" + file, &text)) {
    *error = "no file " + dir + "/" + file;
    return false;
  }
  if (!shader_pack::ResolveIncludes(dir, text, false, &resolved, error)) {
    *error = file + ": " + *error;
    return false;
  }
  *compact = shader_pack::Compact(resolved);
  return true;
}

}  // namespace

RowFeatures FeaturesOfRow(std::uint32_t row) {
  RowFeatures f;
  if (row < kFxTechniqueMeshFirst) {
    // b0 + 2 b1 + 4 fog + 8 s2 + 16 s1 + 32 slot + 224 textured; b0 changes nothing.
    f.family = "element";
    const bool textured = row >= 224;
    // Row 234 leaves r = 10 (8 + 2) and slot 0: TEXTURED and SOFT are set, but the 8 bit adds no
    // SCREEN2 without a second layer, and the layout is 1.
    const std::uint32_t r = row % 224;
    // Untextured rows ignore the slot, so rows 0 and 32 ask for the same programs.
    const int slot = textured ? static_cast<int>(r / 32) : 0;
    if (textured) f.switches.push_back("TEXTURED");
    if (r & 2) f.switches.push_back("SOFT");
    if (r & 4) f.switches.push_back("FOG");
    if (textured && (r & 16)) f.switches.push_back("SCREEN1");
    if (slot != 0 && (r & 8)) f.switches.push_back("SCREEN2");
    AddLayer2(f, slot);
    f.layout = !textured ? 0 : slot == 0 ? 1 : slot == 5 ? 3 : 2;
  } else if (row < kFxTechniquePointFirst) {
    // g0 + 2 falloff + 4 lighting + 8 soft + 16 fog + 64 s1 + 128 slot + 896 textured.
    f.family = "mesh";
    const std::uint32_t j = row - kFxTechniqueMeshFirst;
    const bool textured = j >= 896;
    const std::uint32_t r = j % 896;
    // For j = 1220, r is 324 = 2 * 128 + 64 + 4: slot 2 with SCREEN1 and LIGHTING, so the switches
    // end in LAYER2, L2_SUB. The 1 and 32 bits select no switch here.
    const int slot = textured ? static_cast<int>(r / 128) : 0;
    if (textured) f.switches.push_back("TEXTURED");
    if (r & 2) f.switches.push_back("FALLOFF");
    if (r & 4) f.switches.push_back("LIGHTING");
    if (r & 8) f.switches.push_back("SOFT");
    if (r & 16) f.switches.push_back("FOG");
    if (textured && (r & 64)) f.switches.push_back("SCREEN1");
    AddLayer2(f, slot);
    f.layout = textured ? 5 : 4;
  } else {
    // 2240 + b0 + 2 textured.
    f.family = "point";
    if ((row - kFxTechniquePointFirst) & 2) f.switches.push_back("TEXTURED");
    f.layout = 7;
  }
  return f;
}

// Works on a local pack and moves it out at the end, so a failure leaves `*out` untouched and the
// reason in `*error`.
bool BuildPack(const std::string& dir, Pack* out, std::string* error) {
  Pack pack;
  std::map<std::string, std::string> families;
  for (const char* family : {"element", "mesh", "point"})
    if (!LoadFamily(dir, std::string(family) + ".glsl", &families[family], error)) return false;
  std::map<std::string, int> vertex_index, pixel_index;
  std::map<std::string, std::pair<std::string, std::string>> stages;
  for (const auto& [name, compact] : families)
    stages[name] = {shader_pack::StageText(compact, "VERTEX"), shader_pack::StageText(compact, "PIXEL")};
  pack.techniques.resize(kFxTechniqueRows);
  // Programs are numbered in order of first use by ascending row, so row 0 always gets vertex and
  // pixel program 0.
  for (std::uint32_t row = 0; row < kFxTechniqueRows; ++row) {
    const RowFeatures f = FeaturesOfRow(row);
    const auto& [vs, ps] = stages.at(f.family);
    const int v = Intern(pack.vertex, vertex_index, Variant(vs, "VERTEX", f.switches));
    const int p = Intern(pack.pixel, pixel_index, Variant(ps, "PIXEL", f.switches));
    // The third section stays empty, so every row's extra program is 0.
    pack.techniques[row] = {v, p, 0, f.layout};
  }
  for (int k = 0; k < kFxGpuPassPrograms; ++k) {
    std::string compact;
    if (!LoadFamily(dir, kGpuPassFiles[k], &compact, error)) return false;
    // These passes take no switches and are stored by pass index, outside the interned lists.
    pack.gpu_pass[k] = Variant(shader_pack::StageText(compact, kGpuPassStage[k]), kGpuPassStage[k], {});
  }
  *out = std::move(pack);
  return true;
}

// Layout: a 16-byte header (count, table size, data size, 0), the table of {index, offset, size}
// entries, then the texts. Offsets count from the start of the texts, and sizes leave out the
// padding between them.
Bytes WriteSection(const std::vector<std::string>& programs) {
  const auto count = static_cast<std::uint32_t>(programs.size());
  // Rounds the 12-byte entries up to a multiple of 16: three programs take 36 bytes, stored as 48,
  // so the texts begin at byte 64.
  const std::uint32_t table = (count * 12 + 15) / 16 * 16;
  Bytes data;
  std::vector<std::uint32_t> offsets;
  for (const std::string& p : programs) {
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
    PutBytes(data, p.data(), p.size());
    PadTo(data, 4);
  }
  Bytes out;
  PutU32(out, count);
  PutU32(out, table);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  PutU32(out, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    PutU32(out, i);
    PutU32(out, offsets[i]);
    PutU32(out, static_cast<std::uint32_t>(programs[i].size()));
  }
  // Zero-fills the gap after the last entry, so the texts start where the header's table size
  // says.
  out.resize(16 + table, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// There is no header or count: a row is found by its position, 16 bytes each, so the order must
// stay that of the row numbers.
Bytes WriteTechniques(const std::vector<FxTechniqueRow>& rows) {
  Bytes out;
  for (const FxTechniqueRow& r : rows) {
    PutU32(out, static_cast<std::uint32_t>(r.vertex));
    PutU32(out, static_cast<std::uint32_t>(r.pixel));
    PutU32(out, static_cast<std::uint32_t>(r.extra));
    PutU32(out, static_cast<std::uint32_t>(r.layout));
  }
  return out;
}

// FuzzSeed picks the first two entries by position, so the section must stay first and the row
// table second.
std::vector<std::pair<std::string, Bytes>> VertexCatFiles(const Pack& pack) {
  std::vector<std::pair<std::string, Bytes>> files{{kFxPackVertexEntry, WriteSection(pack.vertex)},
                                                   {kFxPackTechniqueEntry, WriteTechniques(pack.techniques)}};
  for (int k : {kFxGpuPassTargetVertex, kFxGpuPassDrawVertex})
    files.push_back({kFxGpuPassEntry[k], Bytes(pack.gpu_pass[k].begin(), pack.gpu_pass[k].end())});
  return files;
}

std::vector<std::pair<std::string, Bytes>> PixelCatFiles(const Pack& pack) {
  Bytes sections = WriteSection(pack.pixel);
  // An empty section is just its 16-byte header. It follows the pixel section directly, and its
  // start can be worked out from the first header's table and data sizes.
  const Bytes extra = WriteSection({});
  sections.insert(sections.end(), extra.begin(), extra.end());
  std::vector<std::pair<std::string, Bytes>> files{{kFxPackPixelEntry, std::move(sections)}};
  for (int k : {kFxGpuPassInitPixel, kFxGpuPassUpdatePixel, kFxGpuPassDrawPixel})
    files.push_back({kFxGpuPassEntry[k], Bytes(pack.gpu_pass[k].begin(), pack.gpu_pass[k].end())});
  return files;
}

// Packs a reduced pack into one blob: the file count, all the sizes, then the contents in the same
// order.
Bytes FuzzSeed(const Pack& pack) {
  Pack small;
  for (std::size_t i = 0; i < 3 && i < pack.vertex.size(); ++i) small.vertex.push_back(pack.vertex[i]);
  for (std::size_t i = 0; i < 3 && i < pack.pixel.size(); ++i) small.pixel.push_back(pack.pixel[i]);
  for (std::size_t i = 0; i < pack.techniques.size(); ++i) {
    FxTechniqueRow r = pack.techniques[i];
    // Folds program numbers into the few kept, so rows stay in range: with three programs, number
    // 7 becomes 1. A pack with rows needs at least one program of each stage, as BuildPack
    // produces.
    r.vertex %= static_cast<std::int32_t>(small.vertex.size());
    r.pixel %= static_cast<std::int32_t>(small.pixel.size());
    small.techniques.push_back(r);
  }
  small.gpu_pass = pack.gpu_pass;
  std::vector<Bytes> files;
  files.push_back(VertexCatFiles(small)[0].second);
  files.push_back(VertexCatFiles(small)[1].second);
  files.push_back(PixelCatFiles(small)[0].second);
  for (int k = 0; k < kFxGpuPassPrograms; ++k) files.emplace_back(pack.gpu_pass[k].begin(), pack.gpu_pass[k].end());
  Bytes out;
  PutU32(out, static_cast<std::uint32_t>(files.size()));
  for (const Bytes& f : files) PutU32(out, static_cast<std::uint32_t>(f.size()));
  for (const Bytes& f : files) out.insert(out.end(), f.begin(), f.end());
  return out;
}

void RegisterFxrtDemoGenerators() {
  RegisterDemoGenerator("fxrt-pack", [](const std::string&, const GeneratorCall& call) {
    if (call.args.size() != 2 || (call.args[0] != "vertex" && call.args[0] != "pixel"))
      throw std::runtime_error("fxrt-pack needs \"vertex\" or \"pixel\" and the source folder");
    Pack pack;
    std::string error;
    // Even the vertex call needs the full build, because the row table it writes also holds the
    // pixel program numbers.
    if (!BuildPack(call.sourceDir + "/" + call.args[1], &pack, &error))
      throw std::runtime_error("effect shader pack: " + error);
    return call.args[0] == "vertex" ? VertexCatFiles(pack) : PixelCatFiles(pack);
  });
}

}  // namespace fxrt_pack
