// The effect shader pack: the builder's pack and table, the install check
// refusing broken packs by cat name, the technique rules on real node
// records, and program acquisition on the recording device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_test_host.h"
#include "lib/fx_writer.h"
#include "lib/fxrt_pack.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

using namespace fx_pack_fixture;

TEST(FxShaderPackBuild, OneProgramPerVariantAndEveryRowFilled) {
  const fxrt_pack::Pack& pack = DemoPack();
  ASSERT_EQ(pack.techniques.size(), kFxTechniqueRows);
  // Distinct texts only.
  EXPECT_EQ(std::set<std::string>(pack.vertex.begin(), pack.vertex.end()).size(), pack.vertex.size());
  EXPECT_EQ(std::set<std::string>(pack.pixel.begin(), pack.pixel.end()).size(), pack.pixel.size());
  for (std::uint32_t row = 0; row < kFxTechniqueRows; ++row) {
    const FxTechniqueRow& r = pack.techniques[row];
    ASSERT_GE(r.vertex, 0) << row;
    ASSERT_LT(r.vertex, static_cast<int>(pack.vertex.size())) << row;
    ASSERT_GE(r.pixel, 0) << row;
    ASSERT_LT(r.pixel, static_cast<int>(pack.pixel.size())) << row;
    ASSERT_EQ(r.extra, 0) << row;
    ASSERT_EQ(r.layout, fxrt_pack::FeaturesOfRow(row).layout) << row;
  }
  // Rows that differ only in b0 (bit 0 of the element and mesh rows) share both programs.
  for (std::uint32_t row = 0; row < kFxTechniquePointFirst; row += 2) {
    EXPECT_EQ(pack.techniques[row].vertex, pack.techniques[row + 1].vertex) << row;
    EXPECT_EQ(pack.techniques[row].pixel, pack.techniques[row + 1].pixel) << row;
  }
  // Features that change the computation give different programs.
  struct Case {
    std::uint32_t a, b;
    bool same_vertex, same_pixel;
  };
  const Case cases[] = {
      {0, 4, false, false},               // fog: fog depth out, fog mix in
      {224, 224 + 32, false, false},      // layer-2 add needs layer 2's UV and colour
      {224 + 32, 224 + 64, true, false},  // add vs subtract: only the pixel program differs
      {224, 224 + 16, false, false},      // layer 1 at the screen position
      {448, 448 + 2, false, true},        // mesh falloff: vertex colour only
      {448, 448 + 4, false, true},        // mesh lighting: vertex colour only
      {2240, 2242, true, false},          // point sprite textured: only the pixel program samples
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack.techniques[c.a].vertex == pack.techniques[c.b].vertex, c.same_vertex) << c.a << " " << c.b;
    EXPECT_EQ(pack.techniques[c.a].pixel == pack.techniques[c.b].pixel, c.same_pixel) << c.a << " " << c.b;
  }
  for (int k = 0; k < kFxGpuPassPrograms; ++k) EXPECT_NE(pack.gpu_pass[k].find("void main()"), std::string::npos);
  // The point programs size their sprites themselves.
  EXPECT_NE(pack.vertex[pack.techniques[2242].vertex].find("DX_OWN_POINT_SIZE"), std::string::npos);
}

// The lines of a program text that its preprocessor keeps: object-like
// #define, #ifdef, #ifndef, #if with defined(...) joined by ||, #else, #endif
// (all the pack's texts use).
std::string Preprocessed(const std::string& text) {
  std::set<std::string> defined;
  std::vector<bool> active{true};
  std::istringstream lines(text);
  std::string line, out;
  auto on = [&] { return std::find(active.begin(), active.end(), false) == active.end(); };
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string directive, name;
    words >> directive >> name;
    if (directive == "#ifdef" || directive == "#ifndef") {
      active.push_back(defined.count(name) == (directive == "#ifdef"));
    } else if (directive == "#if") {
      bool any = false;
      const std::regex term("defined\\((\\w+)\\)");
      for (auto it = std::sregex_iterator(line.begin(), line.end(), term); it != std::sregex_iterator(); ++it)
        any = any || defined.count((*it)[1].str());
      EXPECT_NE(line.find("defined("), std::string::npos) << "unsupported: " << line;
      active.push_back(any);
    } else if (directive == "#else") {
      active.back() = !active.back();
    } else if (directive == "#endif") {
      active.pop_back();
    } else if (on()) {
      if (directive == "#define") defined.insert(name.substr(0, name.find('(')));
      out += line + "\n";
    }
  }
  return out;
}

// The declarations "in TYPE NAME;" (or "out") of a program text whose name starts with `prefix`.
std::set<std::string> Declared(const std::string& text, const std::string& word, const std::string& prefix) {
  std::set<std::string> out;
  const std::regex re("(^|\\n)" + word + " (\\w+) (" + prefix + "\\w*);");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.insert((*it)[2].str() + " " + (*it)[3].str());
  return out;
}

TEST(FxShaderPackBuild, EveryRowsStagesAndLayoutFitTogether) {
  static const char* const kUsage[7] = {"POSITION", "NORMAL", "PSIZE", "COLOR", "TEXCOORD", "TANGENT", "BINORMAL"};
  const fxrt_pack::Pack& pack = DemoPack();
  std::set<std::tuple<int, int, int>> seen;
  for (std::uint32_t row = 0; row < kFxTechniqueRows; ++row) {
    const FxTechniqueRow& r = pack.techniques[row];
    if (!seen.insert({r.vertex, r.pixel, r.layout}).second) continue;
    const std::string vs = Preprocessed(pack.vertex[r.vertex]);
    const std::string ps = Preprocessed(pack.pixel[r.pixel]);
    // Every varying the pixel stage reads, the vertex stage writes with the same type.
    const std::set<std::string> outs = Declared(vs, "out", "v_");
    for (const std::string& in : Declared(ps, "in", "v_")) EXPECT_TRUE(outs.count(in)) << "row " << row << ": " << in;
    // Every attribute the vertex stage reads, the layout feeds.
    std::set<std::string> fed;
    const FxVertexLayout* layout = FxGetVertexLayout(r.layout);
    ASSERT_NE(layout, nullptr);
    for (std::uint32_t i = 0; i < layout->count; ++i)
      fed.insert(std::string("in_") + kUsage[layout->elements[i].usage] + std::to_string(layout->elements[i].index));
    for (const std::string& in : Declared(vs, "in", "in_")) {
      const std::string name = in.substr(in.find(' ') + 1);
      EXPECT_TRUE(fed.count(name)) << "row " << row << " layout " << r.layout << ": " << name;
    }
  }
  EXPECT_GT(seen.size(), 50u);
}

class FxShaderPackInstall : public ::testing::Test {
 protected:
  void TearDown() override { FxUninstallShaderPack(FxGetShaderPackHolder()); }
  FxShaderPackHolder* holder_ = FxGetShaderPackHolder();
};

TEST_F(FxShaderPackInstall, GoodPackFillsTheHolder) {
  PackFiles files;
  ASSERT_TRUE(FxInstallShaderPack(holder_, files.View()));
  EXPECT_TRUE(FxShaderPackInstalled(holder_));
  std::uint32_t bytes = 0;
  const char* text = FxPackProgram(holder_, 1, DemoPack().techniques[300].pixel, &bytes);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, bytes), DemoPack().pixel[DemoPack().techniques[300].pixel]);
  EXPECT_EQ(FxPackProgram(holder_, 0, static_cast<std::int32_t>(DemoPack().vertex.size()), &bytes), nullptr);
  EXPECT_EQ(FxPackProgram(holder_, 2, 0, &bytes), nullptr) << "the third section is empty";
  EXPECT_NE(FxGpuPassProgramText(holder_, kFxGpuPassUpdatePixel, &bytes), nullptr);
  EXPECT_EQ(std::string(FxGpuPassProgramText(holder_, kFxGpuPassUpdatePixel, &bytes), bytes),
            DemoPack().gpu_pass[kFxGpuPassUpdatePixel]);
  FxUninstallShaderPack(holder_);
  EXPECT_FALSE(FxShaderPackInstalled(holder_));
}

TEST_F(FxShaderPackInstall, BrokenPacksAreRefusedNamingTheCat) {
  const std::uint32_t vertex_count = static_cast<std::uint32_t>(DemoPack().vertex.size());
  struct Case {
    const char* what;
    const char* cat;
    std::function<void(PackFiles&)> damage;
    const char* detail = "refused";
  };
  const Case cases[] = {
      {"more programs than a 16-bit index names", "FXRT_PXEL",
       [](PackFiles& p) {
         Poke32(p.pixel[kFxPackPixelEntry], 0, 0x10001);
         Poke32(p.pixel[kFxPackPixelEntry], 4, 0x10001 * 16);
       },
       "at most 65536"},
      {"count beyond the table", "FXRT_VTXS", [](PackFiles& p) { Poke32(p.vertex[kFxPackVertexEntry], 0, 100000); }},
      {"table not padded to 16", "FXRT_VTXS",
       [](PackFiles& p) {
         Bytes& s = p.vertex[kFxPackVertexEntry];
         std::uint32_t table;
         std::memcpy(&table, s.data() + 4, 4);
         Poke32(s, 4, table + 4);
       }},
      {"data past the file", "FXRT_PXEL", [](PackFiles& p) { Poke32(p.pixel[kFxPackPixelEntry], 8, 0x7FFFFFFF); }},
      {"entry index not its place", "FXRT_VTXS",
       [](PackFiles& p) { Poke32(p.vertex[kFxPackVertexEntry], 16 + 12, 7); }},
      {"text outside the data", "FXRT_PXEL",
       [](PackFiles& p) { Poke32(p.pixel[kFxPackPixelEntry], 16 + 8, 0x10000000); }},
      {"third section missing", "FXRT_PXEL",
       [](PackFiles& p) { p.pixel[kFxPackPixelEntry].resize(p.pixel[kFxPackPixelEntry].size() - 16); }},
      {"technique table short", "FXRT_VTXS", [](PackFiles& p) { p.vertex[kFxPackTechniqueEntry].resize(16 * 100); }},
      {"technique table missing", "FXRT_VTXS", [](PackFiles& p) { p.vertex.erase(kFxPackTechniqueEntry); }},
      {"row names a vertex program past the section", "FXRT_VTXS",
       [vertex_count](PackFiles& p) { Poke32(p.vertex[kFxPackTechniqueEntry], 16 * 5, vertex_count); }},
      {"row with layout 9", "FXRT_VTXS", [](PackFiles& p) { Poke32(p.vertex[kFxPackTechniqueEntry], 16 * 7 + 12, 9); }},
      {"row with layout -2", "FXRT_VTXS",
       [](PackFiles& p) { Poke32(p.vertex[kFxPackTechniqueEntry], 16 * 7 + 12, 0xFFFFFFFE); }},
      {"row names an extra program of an empty section", "FXRT_VTXS",
       [](PackFiles& p) { Poke32(p.vertex[kFxPackTechniqueEntry], 16 * 2 + 8, 3); }},
      {"vertex section missing", "FXRT_VTXS", [](PackFiles& p) { p.vertex.erase(kFxPackVertexEntry); }},
      {"GPU pass program missing", "FXRT_PXEL",
       [](PackFiles& p) { p.pixel.erase(kFxGpuPassEntry[kFxGpuPassDrawPixel]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackFiles good;
    ASSERT_TRUE(FxInstallShaderPack(holder_, good.View()));
    PackFiles files;
    c.damage(files);
    LogCapture log;
    EXPECT_FALSE(FxInstallShaderPack(holder_, files.View()));
    EXPECT_TRUE(log.Has(LogLevel::Error, {"shader pack", c.cat, "refused", c.detail})) << log.All();
    EXPECT_FALSE(FxShaderPackInstalled(holder_)) << "a refused pack leaves the holder empty";
  }
}

TEST(FxTechniqueRules, IndexOfEachClassFromItsRecord) {
  const Bytes model_with_texture = fx_tools::WriteModelData(
      fx_tools::ParseModelText("mesh EFF_TEX - ffffffff quad 1\n"));
  const Bytes model_plain = fx_tools::WriteModelData(fx_tools::ParseModelText("mesh - - ffffffff quad 1\n"));
  struct Case {
    const char* what;
    std::uint32_t program_class;
    std::function<void(RecordPlan&)> fill;
    std::uint8_t point_sprite;
    const Bytes* model;
    std::int32_t index;
  };
  const Case cases[] = {
      {"oriented quad, nothing set", 0, [](RecordPlan&) {}, 0, nullptr, 0},
      {"oriented quad textured with every switch", 0,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         SetByte(r, 325, 1);
         SetByte(r, 330, 1);
         SetFloat(r, 556, 0.5f);
         r.words[1864] = 1;
         r.words[1860] = 1;
       },
       0, nullptr, 1 + 2 + 4 + 8 + 16 + 224},
      {"s1 and s2 count only when equal to 1", 0,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         r.words[1864] = 2;
         r.words[1860] = 3;
       },
       0, nullptr, 224},
      {"layer-2 mode 2 with both names: slot 1", 0,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         r.names[80] = "TEX_B";
         r.words[1840] = 2;
       },
       0, nullptr, 32 + 224},
      {"layer-2 mode without a second name: untextured", 0,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         r.words[1840] = 3;
       },
       0, nullptr, 0},
      {"layer-2 mode 7 is slot 0", 0,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         r.names[80] = "TEX_B";
         r.words[1840] = 7;
       },
       0, nullptr, 224},
      {"quad: its own offsets", 1,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         r.names[80] = "TEX_B";
         r.words[1696] = 1;
         SetByte(r, 230, 1);
         SetFloat(r, 456, 1.0f);
         r.words[1720] = 1;
       },
       0, nullptr, 2 + 4 + 8 + 32 * 3 + 224},
      {"quad as point sprite, b0, textured", 1,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         SetByte(r, 225, 1);
       },
       1, nullptr, 2243},
      {"oriented quad as point sprite, untextured", 0, [](RecordPlan&) {}, 1, nullptr, 2240},
      {"point-sprite kind, byte 128 and a name", 2,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         SetByte(r, 128, 1);
       },
       0, nullptr, 2243},
      {"point-sprite kind without a name", 2, [](RecordPlan& r) { SetByte(r, 128, 1); }, 0, nullptr, 2241},
      {"trail: layer-2 mode 6 and s2", 5,
       [](RecordPlan& r) {
         r.names[64] = "TEX_A";
         r.names[80] = "TEX_B";
         r.words[1704] = 6;
         r.words[1728] = 1;
         SetByte(r, 258, 1);
       },
       0, nullptr, 1 + 8 + 32 * 6 + 224},
      {"mesh with every switch, normal map", 4,
       [](RecordPlan& r) {
         r.names[80] = "TEX_A";
         r.names[96] = "TEX_B";
         r.words[1760] = 5;
         SetByte(r, 273, 1);
         SetByte(r, 280, 1);
         SetByte(r, 276, 1);
         SetByte(r, 279, 1);
         SetFloat(r, 508, 2.0f);
         r.words[1780] = 1;
       },
       0, &model_plain, 448 + 1 + 2 + 4 + 8 + 16 + 64 + 128 * 5 + 896},
      {"mesh naming nothing, its mesh names a texture: textured", 4, [](RecordPlan&) {}, 0, &model_with_texture,
       448 + 896},
      {"mesh naming nothing, plain mesh: untextured", 4, [](RecordPlan&) {}, 0, &model_plain, 448},
      {"mesh with a layer-2 mode and no second name falls back to its mesh", 4,
       [](RecordPlan& r) {
         r.names[80] = "TEX_A";
         r.words[1760] = 4;
       },
       0, &model_plain, 448},
  };
  static constexpr std::uint32_t kTypeOfClass[6] = {2, 3, 4, 0, 6, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordPlan plan{kTypeOfClass[c.program_class], {}, {}};
    c.fill(plan);
    const NodeBlob node = MakeNode(plan);
    const FxProgramRequest r = RequestFor(node, c.program_class, c.point_sprite, c.model ? c.model->data() : nullptr);
    EXPECT_EQ(FxTechniqueIndex(&r), c.index);
  }
}

TEST(FxTechniqueRules, NoRowWithoutAProgramClassOrARecord) {
  const NodeBlob node = MakeNode({2, {}, {}});
  FxProgramRequest none = RequestFor(node, kFxProgramNone);
  FxProgramRequest unknown = RequestFor(node, 9);
  FxProgramRequest outside = RequestFor(node, kFxProgramOrientedQuad);
  outside.record = outside.blob_size - 8;  // the record would run past the blob
  PackFiles files;
  ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), files.View()));
  for (const FxProgramRequest* r : {&none, &unknown, &outside}) {
    const FxTechniqueRow row = FxSelectTechnique(r);
    EXPECT_EQ(row.vertex, -1);
    EXPECT_EQ(row.pixel, -1);
    EXPECT_EQ(row.extra, -1);
    EXPECT_EQ(row.layout, -1);
  }
  FxProgramRequest quad = RequestFor(node, kFxProgramOrientedQuad);
  EXPECT_EQ(FxSelectTechnique(&quad).vertex, DemoPack().techniques[0].vertex);
  FxUninstallShaderPack(FxGetShaderPackHolder());
  EXPECT_EQ(FxSelectTechnique(&quad).vertex, -1) << "no pack, no row";
}

TEST(FxVertexLayouts, StridesAndElements) {
  const std::uint32_t strides[kFxVertexLayouts] = {16, 40, 64, 100, 28, 36, 36, 24, 24};
  for (std::int32_t l = 0; l < static_cast<std::int32_t>(kFxVertexLayouts); ++l)
    EXPECT_EQ(FxVertexLayoutStride(l), strides[l]) << l;
  EXPECT_EQ(FxGetVertexLayout(9), nullptr);
  EXPECT_EQ(FxGetVertexLayout(-1), nullptr);
}

class FxProgramAcquire : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 16;
    d.present.back_buffer_height = 16;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    context_ = FxCreateRenderContext(&FxGetAllocator());
    ASSERT_TRUE(FxRenderContextAttach(context_, device_.get()));
  }
  void TearDown() override {
    FxUninstallShaderPack(FxGetShaderPackHolder());
    FxDestroyRenderContext(context_);
  }
  FxTestHost host_;
  std::unique_ptr<gfx::Device> device_;
  FxRenderContext* context_ = nullptr;
  PackFiles files_;
};

TEST_F(FxProgramAcquire, RequestsShareOneProgramPerPair) {
  const NodeBlob plain = MakeNode({2, {}, {}});
  RecordPlan with_b0{2, {}, {}};
  SetByte(with_b0, 325, 1);
  const NodeBlob b0 = MakeNode(with_b0);
  RecordPlan fogged{2, {}, {}};
  SetFloat(fogged, 556, 1.0f);
  const NodeBlob fog = MakeNode(fogged);

  FxProgramRequest a = RequestFor(plain, 0);
  EXPECT_EQ(FxAcquireProgram(FxGetShaderPackHolder(), context_, &a), nullptr) << "no pack installed";
  EXPECT_EQ(a.program, nullptr);

  ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), files_.View()));
  ASSERT_NE(FxAcquireProgram(FxGetShaderPackHolder(), context_, &a), nullptr);
  const FxTechniqueRow row = DemoPack().techniques[0];
  EXPECT_EQ(a.program->head.key, (std::uint32_t(row.vertex) << 16) | std::uint32_t(row.pixel));
  EXPECT_EQ(a.program->head.count, 1u);

  // b0 changes nothing in the computation, so its request gets the same object.
  FxProgramRequest b = RequestFor(b0, 0);
  EXPECT_EQ(FxAcquireProgram(FxGetShaderPackHolder(), context_, &b), a.program);
  EXPECT_EQ(a.program->head.count, 2u);

  FxProgramRequest c = RequestFor(fog, 0);
  ASSERT_NE(FxAcquireProgram(FxGetShaderPackHolder(), context_, &c), nullptr);
  EXPECT_NE(c.program, a.program);

  FxProgramRequest none = RequestFor(plain, kFxProgramNone);
  none.program = a.program;
  EXPECT_EQ(FxAcquireProgram(FxGetShaderPackHolder(), context_, &none), nullptr);
  EXPECT_EQ(none.program, nullptr) << "the out pointer is cleared first";

  FxReleaseProgram(b.program);
  FxReleaseProgram(a.program);
  EXPECT_FALSE(FxProgramListed(context_, a.program));
  FxReleaseProgram(c.program);
}

}  // namespace
