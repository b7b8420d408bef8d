#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "core/config.h"
#include "shader_bank_fixture.h"
#include "system/chardware.h"

namespace {

constexpr VertexElementDesc kPos{0, 0, kTypeFloat, 3, kUsagePosition, 0};
constexpr VertexElementDesc kColour{0, 12, kTypeFloat, 4, kUsageColor, 0};
constexpr VertexElementDesc kWeights{0, 28, kTypeUByte4N, 4, kUsageBlendWeight, 0};
constexpr VertexElementDesc kIndices{0, 32, kTypeUByte4, 4, kUsageBlendIndices, 0};

// Program 5 has all four layouts (vertex shaders 0-3), program 6 has no
// skinned form, program 7 has no pass 0 vertex shader at all.
TestPack LayoutPack() {
  TestPack p;
  p.vertex = 4;
  p.pixel = 2;
  p.rows = {{5, Row(0, 2, 1, "RIM1")}, {6, Row(0, -1, 0, "TOON")}, {7, Row(-1, -1, 0, "NOVS")}};
  p.flags = {0, 0x2 | (3u << 2)};
  return p;
}

TEST_F(ShaderBankTest, ProgramRecordFitsTheVertexLayout) {
  Create(LayoutPack());
  // The record with no colour and no blend data uses vertex shader 0; the
  // other forms are found relative to it.
  const ShaderProgram* plain = FindShaderProgram(5, &kPos, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(plain->vs0, nullptr);
  const std::uint32_t vs0 = plain->vs0->id();

  struct Case {
    std::vector<VertexElementDesc> elements;
    std::uint16_t bits;
    std::uint32_t vertex_shader;  // index in the pack
  };
  const Case cases[] = {
      {{kPos}, 0, 0},
      {{kPos, kColour}, kProgramColoured, 1},
      {{kPos, kWeights}, kProgramSkinned, 2},
      {{kPos, kIndices}, kProgramSkinned, 2},
      {{kPos, kWeights, kIndices, kColour}, kProgramSkinned | kProgramColoured, 3},
  };
  for (const Case& c : cases) {
    const ShaderProgram* r = FindShaderProgram(5, c.elements.data(), static_cast<int>(c.elements.size()));
    ASSERT_NE(r, nullptr) << c.bits;
    EXPECT_EQ(r->key, 5 * 128 + 1);
    EXPECT_EQ(r->variant_bits, c.bits);
    EXPECT_EQ(r->vs0->id(), vs0 + c.vertex_shader) << c.bits;
    EXPECT_EQ(r->vs1, nullptr);   // pass 1 has no shaders
    EXPECT_EQ(r->blend_mode, 3);  // pixel shader 1's flag word
  }
  EXPECT_EQ(FindShaderProgram(6, &kPos, 1)->blend_mode, -1);
  // No skinned form of program 6, no program 7 at all (a missing base stays
  // missing for coloured vertices instead of reaching shader 0), no program 8.
  const VertexElementDesc skinned[] = {kPos, kIndices};
  const VertexElementDesc coloured[] = {kPos, kColour};
  EXPECT_EQ(FindShaderProgram(6, skinned, 2), nullptr);
  EXPECT_EQ(FindShaderProgram(7, coloured, 2), nullptr);
  EXPECT_EQ(FindShaderProgram(8, &kPos, 1), nullptr);
  EXPECT_EQ(GetShaderProgramRecordCount(), 4 + 2);

  EXPECT_EQ(FindProgramByKey(ShaderKey("RIM1")), 5);
  EXPECT_EQ(FindProgramByKey(ShaderKey("TOON")), 6);
  EXPECT_EQ(FindProgramByKey(ShaderKey("NONE")), -1);
}

TEST_F(ShaderBankTest, NothingIsFoundBeforeTheBankExists) {
  ASSERT_TRUE(Load(LayoutPack()));
  EXPECT_FALSE(IsShaderBankCreated());
  EXPECT_EQ(FindShaderProgram(5, &kPos, 1), nullptr);
  EXPECT_EQ(FindProgramByKey(ShaderKey("RIM1")), -1);  // no programs are reported yet
  EXPECT_FALSE(BindShaderProgram(nullptr, 0));
}

TEST_F(ShaderBankTest, DeclarationMatchIgnoresOffsets) {
  struct Case {
    std::vector<VertexElementDesc> elements;
    int expected;
  };
  const std::vector<VertexElementDesc> skinned_full = {
      {0, 0, kTypeFloat, 3, kUsagePosition, 0},       {0, 12, kTypeUByte4N, 4, kUsageBlendWeight, 0},
      {0, 16, kTypeUByte4, 4, kUsageBlendIndices, 0}, {0, 20, kTypeUByte4N, 4, kUsageNormal, 0},
      {0, 24, kTypeUByte4N, 4, kUsageColor, 0},       {0, 28, kTypeHalf, 2, kUsageTexCoord, 0}};
  std::vector<VertexElementDesc> shifted = skinned_full;
  for (auto& e : shifted) e.offset = static_cast<std::uint16_t>(e.offset + 40);
  std::vector<VertexElementDesc> with_uv1 = skinned_full;
  with_uv1.push_back({0, 32, kTypeHalf, 2, kUsageTexCoord, 1});
  std::vector<VertexElementDesc> wrong_index = with_uv1;
  wrong_index.back().usage_index = 2;
  std::vector<VertexElementDesc> wrong_stream = skinned_full;
  wrong_stream[3].stream = 1;
  const Case cases[] = {
      {{kPos, kColour}, 0},
      {{{0, 99, kTypeFloat, 3, kUsagePosition, 0}, {0, 3, kTypeFloat, 4, kUsageColor, 0}}, 0},
      {{{0, 0, kTypeFloat, 3, kUsagePosition, 0},
        {0, 12, kTypeFloat, 2, kUsageTexCoord, 0},
        {0, 20, kTypeFloat, 4, kUsageColor, 0}},
       1},
      {{{0, 0, kTypeFloat, 3, kUsagePosition, 0},
        {0, 12, kTypeHalf, 2, kUsageTexCoord, 0},
        {0, 16, kTypeFloat, 4, kUsageColor, 0}},
       2},
      {skinned_full, 8},
      {shifted, 8},
      {with_uv1, 19},
      {{{0, 0, kTypeFloat, 3, kUsagePosition, 0},
        {0, 12, kTypeFloat, 1, kUsagePSize, 0},
        {0, 16, kTypeHalf, 4, kUsageTexCoord, 0},
        {0, 24, kTypeFloat, 4, kUsageColor, 0}},
       7},
      {{kPos, {0, 12, kTypeUByte4N, 4, kUsageBlendWeight, 0}, {0, 16, kTypeUByte4, 4, kUsageBlendIndices, 0}}, 18},
      {wrong_index, -1},
      {wrong_stream, -1},
      {{kPos, {0, 12, kTypeFloat, 3, kUsageColor, 0}}, -1},    // FLOAT3 colour: no declaration
      {{kPos, {0, 12, kTypeHalf, 3, kUsageTexCoord, 0}}, -1},  // no three-half type
      {{kColour, kPos}, -1},                                   // order matters
      {{kPos}, -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(FindVertexDeclaration(cases[i].elements.data(), static_cast<int>(cases[i].elements.size())),
              cases[i].expected)
        << "case " << i;
  EXPECT_EQ(FindVertexDeclaration(nullptr, 2), -1);
}

TEST_F(ShaderBankTest, BindAppliesTheVariantsPassState) {
  Create(LayoutPack());
  ShaderProgram* program = FindShaderProgram(5, &kPos, 1);
  ASSERT_NE(program, nullptr);
  struct Case {
    int selector, alternate;
    std::uint32_t color_write, op, src, dst, alpha_op, alpha_src, alpha_dst;
  };
  const Case cases[] = {
      {0, 0, 0xF, 1, 5, 6, 3, 2, 1}, {1, 0, 0xF, 1, 5, 2, 3, 2, 1}, {2, 0, 0xF, 3, 5, 2, 3, 2, 1},
      {3, 0, 0x7, 1, 2, 1, 1, 2, 1}, {4, 0, 0x7, 1, 2, 1, 1, 1, 1}, {0, 1, 0xF, 1, 5, 6, 1, 5, 7},
      {1, 1, 0xF, 1, 5, 2, 1, 5, 7}, {2, 1, 0xF, 3, 5, 2, 1, 5, 7}, {3, 1, 0xF, 1, 2, 1, 1, 2, 1},
      {4, 1, 0xF, 1, 2, 1, 1, 5, 1},
  };
  for (const Case& c : cases) {
    SetShaderVariant(c.selector);
    SetBlendSetSelect(c.alternate);
    EXPECT_TRUE(BindShaderProgram(program, -1));
    const PassStateCache& s = GetPassStateCache();
    const std::uint32_t got[7] = {
        static_cast<std::uint32_t>(s.color_write),     static_cast<std::uint32_t>(s.blend_op),
        static_cast<std::uint32_t>(s.src_blend),       static_cast<std::uint32_t>(s.dest_blend),
        static_cast<std::uint32_t>(s.blend_op_alpha),  static_cast<std::uint32_t>(s.src_blend_alpha),
        static_cast<std::uint32_t>(s.dest_blend_alpha)};
    const std::uint32_t want[7] = {c.color_write, c.op, c.src, c.dst, c.alpha_op, c.alpha_src, c.alpha_dst};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << c.selector << "/" << c.alternate << " word " << i;
  }
  // With the alternate flag, selector 2 sends variant 7: subtractive colour,
  // alpha added with SRCALPHA and DESTALPHA; only the words that change go out.
  SetBlendSetSelect(0);
  SetShaderVariant(2);
  BindShaderProgram(program, -1);
  Calls();
  SetBlendSetSelect(1);
  BindShaderProgram(program, -1);
  const auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState BLENDOPALPHA 1"));
  EXPECT_TRUE(Has(calls, "SetRenderState SRCBLENDALPHA 5"));
  EXPECT_TRUE(Has(calls, "SetRenderState DESTBLENDALPHA 7"));
  EXPECT_FALSE(Has(calls, "SetRenderState BLENDOP 3"));  // unchanged, not sent again
  // Separate alpha blending is on since the first bind; it is not sent again.
  EXPECT_FALSE(Has(calls, "SetRenderState SEPARATEALPHABLENDENABLE 1"));
  EXPECT_EQ(GetPassStateCache().separate_alpha_blend, 1);
  EXPECT_EQ(GetRenderDevice()->GetRenderState(gfx::RenderState::SeparateAlphaBlendEnable), 1u);

  // A selector outside 0-4 keeps the last variant.
  SetShaderVariant(9);
  BindShaderProgram(program, -1);
  EXPECT_EQ(GetPassStateCache().dest_blend_alpha, 7);
}

TEST_F(ShaderBankTest, AfterAResetTheSameBlendStatesAreSentAgain) {
  // The device hooks are the game's own (the test environment registers every module).
  Create(LayoutPack());
  ShaderProgram* program = FindShaderProgram(5, &kPos, 1);
  ASSERT_NE(program, nullptr);
  SetShaderVariant(0);
  SetBlendSetSelect(0);
  ASSERT_TRUE(BindShaderProgram(program, -1));
  gfx::Device* dev = GetRenderDevice();
  EXPECT_EQ(dev->GetRenderState(gfx::RenderState::SrcBlend), 5u);
  ASSERT_TRUE(BindShaderProgram(program, -1));
  EXPECT_FALSE(Has(Calls(), "SetRenderState SRCBLEND 5")) << "in place: not sent again";

  // The reset puts every render state back to its default; the cache must
  // not keep believing the blend words are in place.
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  ClearQuitRequest();
  ASSERT_EQ(ResetRenderDevice(rec), 0);
  EXPECT_FALSE(IsQuitRequested());
  SetShaderVariant(0);
  SetBlendSetSelect(0);
  Calls();
  ASSERT_TRUE(BindShaderProgram(program, -1));
  const auto calls = Calls();
  for (const char* line : {"SetRenderState SRCBLEND 5", "SetRenderState DESTBLEND 6", "SetRenderState BLENDOPALPHA 3",
                           "SetRenderState SEPARATEALPHABLENDENABLE 1"})
    EXPECT_TRUE(Has(calls, line)) << line;
  EXPECT_EQ(dev->GetRenderState(gfx::RenderState::SrcBlend), 5u);
  EXPECT_EQ(dev->GetRenderState(gfx::RenderState::DestBlend), 6u);
  EXPECT_EQ(dev->GetRenderState(gfx::RenderState::SeparateAlphaBlendEnable), 1u);
}

TEST_F(ShaderBankTest, BindSetsDeclarationShadersAndAlphaTestFlag) {
  Create(LayoutPack());
  ShaderProgram* program = FindShaderProgram(5, &kPos, 1);
  SetAlphaTest(0.5f);
  Calls();
  EXPECT_TRUE(BindShaderProgram(program, 2));
  auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetDeclaration " + Id(GetVertexDeclaration(2))));
  EXPECT_TRUE(Has(calls, "SetShader vertex " + Id(program->vs0)));
  EXPECT_TRUE(Has(calls, "SetShader pixel " + Id(program->ps0)));
  EXPECT_EQ(program->alpha_test, 1);
  // The same declaration is not sent twice; the alpha-test flag follows the reference.
  DisableAlphaTest();
  Calls();
  EXPECT_TRUE(BindShaderProgram(program, 2));
  calls = Calls();
  EXPECT_FALSE(Has(calls, "SetDeclaration " + Id(GetVertexDeclaration(2))));
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHATESTENABLE 0"));
  EXPECT_EQ(program->alpha_test, 0);
  // Pass 1 has no shaders: the bind fails and the caller does not draw.
  SetShaderPassIndex(1);
  EXPECT_FALSE(BindShaderProgram(program, -1));
  SetShaderPassIndex(0);
}

TEST_F(ShaderBankTest, ConstantsGoToTheirRegistersOnly) {
  Create(LayoutPack());
  const ShaderProgram* p = FindShaderProgram(5, &kPos, 1);
  Observe();
  const float three[3] = {1, 2, 3};
  const float eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    int stage, id, floats;
    const float* data;
    bool ok;
    int reg;
    float first[4];
  };
  const Case cases[] = {
      {kStagePixel, kPcParam, 1, three, true, 173, {1, 0, 0, 0}},
      {kStagePixel, kPcParam, 2, three, true, 173, {1, 2, 0, 0}},
      {kStageVertex, kVcParam, 3, three, true, 173, {1, 2, 3, 0}},
      {kStageVertex, kVcColorScale, 0, three, true, 167, {0, 0, 0, 0}},
      {kStageVertex, kVcLightDir, 8, eight, true, 154, {1, 2, 3, 4}},
      {kStagePixel, kPcShadowLightPos, 4, eight, true, 161, {1, 2, 3, 4}},
      {kStageVertex, kVcMatDbgPrm, 4, eight, false, -1, {}},
      {kStagePixel, kPcMatDbgPrm, 4, eight, false, -1, {}},
      {kStageVertex, kVertexConstantCount, 4, eight, false, -1, {}},
  };
  for (const Case& c : cases) {
    sent.clear();
    EXPECT_EQ(SetShaderConstantFloats(p, c.stage, c.id, 0, c.floats, c.data), c.ok) << c.id;
    if (!c.ok) {
      EXPECT_TRUE(sent.empty()) << c.id;
      continue;
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].stage, c.stage);
    EXPECT_EQ(sent[0].reg, c.reg);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sent[0].v[i], c.first[i]) << c.id << " component " << i;
    EXPECT_EQ(static_cast<int>(sent.size()), c.floats >= 4 ? c.floats / 4 : 1);
  }
  // A null program and an offset that is not a whole register are refused.
  EXPECT_FALSE(SetShaderConstantFloats(nullptr, kStagePixel, kPcParam, 0, 3, three));
  EXPECT_FALSE(SetShaderConstantFloats(p, kStagePixel, kPcParam, 2, 3, three));
  EXPECT_TRUE(SetShaderConstantFloats(p, kStageVertex, kVcLightDir, 4, 4, eight));
  EXPECT_EQ(Last(kStageVertex, 155)->v[0], 1.0f);
  EXPECT_TRUE(sent.size() == 1);
}

TEST_F(ShaderBankTest, MipLodBiasIsClampedOnEveryStage) {
  for (const auto& [bias, sentBias] : {std::pair{-3.0f, -1.0f}, std::pair{0.25f, 0.25f}, std::pair{7.0f, 1.0f}}) {
    SetMipLodBiasAll(bias);
    std::uint32_t bits;
    std::memcpy(&bits, &sentBias, 4);
    const auto calls = Calls();
    for (int stage = 0; stage < 8; ++stage)
      EXPECT_TRUE(Has(calls, "SetSamplerState " + std::to_string(stage) + " MIPMAPLODBIAS " + std::to_string(bits)))
          << bias << " stage " << stage;
  }
}

TEST_F(ShaderBankTest, MalformedPacksAreRefused) {
  const std::vector<std::uint8_t> good = LayoutPack().Build();
  auto r32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  // Layout of the outer cat: header 28 bytes, body at 28: flags, count, 3 words,
  // 4 offsets, 4 sizes; files follow.
  const std::size_t body = 28;
  const std::uint32_t vs_off = r32(good, body + 20), table_off = r32(good, body + 28), flags_off = r32(good, body + 32);
  struct Mutation {
    const char* what;
    void (*apply)(std::vector<std::uint8_t>&, std::uint32_t, std::uint32_t, std::uint32_t);
  };
  const Mutation mutations[] = {
      {"no sections", [](auto& b, auto, auto, auto) { b[4] = 0; }},
      {"13 sections", [](auto& b, auto, auto, auto) { b[4] = 13; }},
      {"section past the end",
       [](auto& b, auto, auto, auto) {
         b[16] = 0xFF;
         b[17] = 0xFF;
       }},
      {"section not of type 0", [](auto& b, auto, auto, auto) { b[20] = 1; }},
      {"file count differs from the header", [](auto& b, auto, auto, auto) { b[24] = 5; }},
      {"three files",
       [](auto& b, auto, auto, auto) {
         b[24] = 3;
         b[28 + 4] = 3;
       }},
      {"file offset past its section", [](auto& b, auto, auto, auto) { b[28 + 20 + 3] = 0x7F; }},
      {"file size past its section", [](auto& b, auto, auto, auto) { b[28 + 36 + 3] = 0x10; }},
      {"empty program table", [](auto& b, auto, auto, auto) { std::memset(&b[28 + 28], 0, 4); }},
      {"short program table",
       [](auto& b, auto, auto, auto) {
         b[28 + 44] = 19;
         b[28 + 45] = 0;
       }},
      {"short flag table", [](auto& b, auto, auto, auto) { b[28 + 48] = 4; }},
      {"vertex shader cat with 13 sections", [](auto& b, auto vs, auto, auto) { b[28 + vs + 4] = 13; }},
      {"pixel index beyond the shaders", [](auto& b, auto, auto table, auto) { b[28 + table + 5 * 20 + 4] = 2; }},
      {"vertex index beyond the shaders", [](auto& b, auto, auto table, auto) { b[28 + table + 5 * 20 + 2] = 4; }},
      {"setup handler 7", [](auto& b, auto, auto table, auto) { b[28 + table + 5 * 20 + 18] = 7; }},
      {"variant 5", [](auto& b, auto, auto table, auto) { b[28 + table + 6 * 20 + 16] = 5; }},
  };
  for (const Mutation& m : mutations) {
    std::vector<std::uint8_t> bad = good;
    m.apply(bad, vs_off, table_off, flags_off);
    const unsigned errors = LogErrorCount();
    EXPECT_FALSE(CopyShaderPack(bad.data(), static_cast<std::int32_t>(bad.size()))) << m.what;
    EXPECT_GT(LogErrorCount(), errors) << m.what;
  }
  // Truncated anywhere, or larger than the pack buffer.
  for (std::size_t n : {std::size_t{0}, std::size_t{11}, std::size_t{27}, std::size_t{100}, good.size() - 1})
    EXPECT_FALSE(CopyShaderPack(good.data(), static_cast<std::int32_t>(n))) << n;
  std::vector<std::uint8_t> huge(kShaderPackBufferBytes + 1, 0);
  std::memcpy(huge.data(), good.data(), good.size());
  EXPECT_FALSE(CopyShaderPack(huge.data(), static_cast<std::int32_t>(huge.size())));
  EXPECT_EQ(GetLoadedShaderPack(), nullptr);  // nothing refused was taken

  ASSERT_TRUE(CopyShaderPack(good.data(), static_cast<std::int32_t>(good.size())));
  ASSERT_NE(GetLoadedShaderPack(), nullptr);
  EXPECT_EQ(GetLoadedShaderPack()->vertex_count, 4);
  // Once the bank is built from it, a new pack would pull the programs away
  // from under the drawing thread: refused, the loaded one stays.
  ASSERT_TRUE(CreateShaderBank());
  EXPECT_FALSE(CopyShaderPack(good.data(), static_cast<std::int32_t>(good.size())));
  EXPECT_FALSE(CreateShaderBank());
  EXPECT_NE(FindShaderProgram(5, &kPos, 1), nullptr);
}

TEST_F(ShaderBankTest, BankBuiltOnAnotherThreadLeavesStateResetToTheDrawingThread) {
  ASSERT_TRUE(Load(LayoutPack()));
  std::atomic<bool> done{false};
  std::atomic<int> incomplete{0};
  std::thread drawer([&] {
    // The drawing thread looks programs up while the bank is being built: it
    // finds nothing or a finished record, never a half-built one.
    while (!done.load()) {
      if (const ShaderProgram* p = FindShaderProgram(5, &kPos, 1))
        if (!p->vs0 || !p->ps0 || p->key != 5 * 128 + 1) ++incomplete;
    }
  });
  std::thread loader([&] {
    EXPECT_TRUE(GetShaderBankControl()->CreateShaders());
    done = true;
  });
  loader.join();
  drawer.join();
  EXPECT_EQ(incomplete.load(), 0);
  // Building touched no render state: the reset waits for the drawing thread.
  auto calls = Calls();
  EXPECT_FALSE(Has(calls, "SetRenderState ZFUNC 4"));
  EXPECT_TRUE(ShaderBankFrameSetup());
  calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState ZFUNC 4"));
  EXPECT_EQ(GetBlendSetSelect(), 1);
  EXPECT_FALSE(ShaderBankFrameSetup());  // once per new bank
}

// The presentation on the first thread draws as soon as the bank reports
// itself created, so the flag may only show once the records it guards are
// published. The control below looks at the flag from inside the build, at
// every point where the bank asks it for shaders and record layouts.
TEST_F(ShaderBankTest, CreatedFlagShowsOnlyOnceTheRecordsArePublished) {
  struct WatchingControl : CShaderInCtrl {
    CShaderInCtrl* inner = nullptr;
    int looks = 0, early = 0;
    void Look() {
      ++looks;
      if (IsShaderBankCreated() && GetShaderProgramRecordCount() == 0) ++early;
    }
    int GetVertexShaderIndex(int id, int pass, int skinned, int coloured) override {
      Look();
      return inner->GetVertexShaderIndex(id, pass, skinned, coloured);
    }
    const char* GetVertexShaderCode(int index, std::uint32_t* size) override {
      Look();
      return inner->GetVertexShaderCode(index, size);
    }
    int GetVertexShaderCount() override { return inner->GetVertexShaderCount(); }
    int GetPixelShaderIndex(int id, int pass, int offset) override {
      Look();
      return inner->GetPixelShaderIndex(id, pass, offset);
    }
    const char* GetPixelShaderCode(int index, std::uint32_t* size) override {
      Look();
      return inner->GetPixelShaderCode(index, size);
    }
    int GetPixelShaderCount() override { return inner->GetPixelShaderCount(); }
    std::uint32_t GetPixelShaderFlags(int index) override {
      Look();
      return inner->GetPixelShaderFlags(index);
    }
  } watch;
  ASSERT_TRUE(Load(LayoutPack()));
  watch.inner = GetShaderBankControl();
  SetShaderBankControl(&watch);
  const bool built = CreateShaderBank();
  SetShaderBankControl(watch.inner);
  ASSERT_TRUE(built);
  EXPECT_GT(watch.looks, 0);
  EXPECT_EQ(watch.early, 0) << "the bank reported itself created before its records were published";
  EXPECT_TRUE(IsShaderBankCreated());
  EXPECT_EQ(GetShaderProgramRecordCount(), 4 + 2);
}

TEST_F(ShaderBankTest, ReleaseForgetsEveryProgram) {
  Create(LayoutPack());
  ASSERT_NE(FindShaderProgram(5, &kPos, 1), nullptr);
  ReleaseShaderBank();
  EXPECT_FALSE(IsShaderBankCreated());
  EXPECT_EQ(FindShaderProgram(5, &kPos, 1), nullptr);
  EXPECT_EQ(GetShaderProgramRecordCount(), 0);
  const auto calls = Calls();
  EXPECT_GE(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("Destroy", 0) == 0; }),
            6);  // four vertex and two pixel shaders
}

}  // namespace
