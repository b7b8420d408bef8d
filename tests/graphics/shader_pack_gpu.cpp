// The demo shader pack on OpenGL (EGL surfaceless, Mesa): every program of
// data_src/shaders compiles, links and draws in each vertex layout it has, and
// a few programs compute what their names say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "base/log.h"
#include "core/region.h"
#include "graphics/cshader_bank.h"
#include "graphics/game_shader_constants.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "lib/shader_pack.h"
#include "system/csystem.h"

namespace {

// The vertex of declaration 19, which feeds every input a program may read:
// position, blend weights and indices, normal, colour and two coordinate sets.
struct FullVertex {
  float x, y, z;
  std::uint8_t weights[4], indices[4], normal[4], colour[4];
  std::uint16_t uv0[2], uv1[2];
};
// The position takes 12 bytes, the four byte groups 16 and the two coordinate pairs 8, so 12 + 16
// + 8 = 36. Draw passes this size as the stream stride, so padding or a new member would shift the
// second and third vertices.
static_assert(sizeof(FullVertex) == 36);
constexpr int kFullDeclaration = 19;

// These descriptors only pick a record in FindShaderProgram; the draw itself is bound with
// kFullDeclaration. Their offsets still match FullVertex: indices at 12 + 4 = 16 and colour at 12
// + 3 * 4 = 24.
constexpr VertexElementDesc kPos{0, 0, kTypeFloat, 3, kUsagePosition, 0};
constexpr VertexElementDesc kColour{0, 24, kTypeUByte4N, 4, kUsageColor, 0};
constexpr VertexElementDesc kIndices{0, 16, kTypeUByte4, 4, kUsageBlendIndices, 0};

// Converts to a 16-bit half float, but with three results only: everything strictly between 0 and
// 1 becomes 0.5, so 0.25 would also give 0x3800. A new coordinate value needs a real conversion
// here first.
std::uint16_t Half(float f) {
  // Enough for the 0..1 coordinates used here.
  if (f <= 0.0f) return 0;
  if (f >= 1.0f) return 0x3C00;
  return 0x3800;  // 0.5
}

class ShaderPackGpu : public ::testing::Test {
 protected:
  static constexpr int kSize = 16;

  void SetUp() override {
    // Being static, this runs once per process and its result is kept: later tests reuse the heap,
    // and if it failed the first time they fail here too.
    static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
    ASSERT_TRUE(memory);
    // The backend and the back buffer size are chosen before the device is created. The size must
    // stay kSize square, because Draw computes the centre pixel from it.
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kSize, kSize);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    dev = GetRenderDevice();
    InitGameShaderConstants();
    ASSERT_TRUE(AllocShaderPackBuffer());
    InitShaderConstantDefaults();

    // The variable has to name the root of the source tree, since the shaders are read from their
    // sources and packed in memory. Without it the test fails instead of being skipped.
    const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::string error;
    ASSERT_TRUE(shader_pack::ReadSources(std::string(root) + "/data_src/shaders", &sources, &error)) << error;
    const std::vector<std::uint8_t> pack = shader_pack::BuildPack(sources);
    // Taken before the pack is copied and its shaders are built, so that the first test can tell
    // errors of this pack from ones logged earlier.
    errors_before = LogErrorCount();
    ASSERT_TRUE(CopyShaderPack(pack.data(), static_cast<std::int32_t>(pack.size())));
    ASSERT_TRUE(GetShaderBankControl()->CreateShaders());
    dev->Finish();
    ShaderBankFrameSetup();

    // The corners (-1,-1), (3,-1) and (-1,3) make one triangle that covers the whole -1..1 square,
    // so the centre pixel is inside it. All weight is on the first index, which is 0, so a skinned
    // program follows bone 0 alone. The coordinates differ per corner, but the 1x1 texture gives
    // the same texel everywhere.
    const FullVertex tri[3] = {
        {-1, -1, 0.5f, {255, 0, 0, 0}, {0, 0, 0, 0}, {127, 127, 255, 0}, {255, 255, 255, 255}, {0, 0}, {0, 0}},
        {3, -1, 0.5f, {255, 0, 0, 0}, {0, 0, 0, 0}, {127, 127, 255, 0}, {255, 255, 255, 255}, {Half(1), 0}, {0, 0}},
        {-1, 3, 0.5f, {255, 0, 0, 0}, {0, 0, 0, 0}, {127, 127, 255, 0}, {255, 255, 255, 255}, {0, Half(1)}, {0, 0}},
    };
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof tri, gfx::kUsageWriteOnly, gfx::Pool::Managed, &vb), gfx::kOk);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), gfx::kOk);
    std::memcpy(p, tri, sizeof tri);
    vb->Unlock();
    // A 1x1 texture of ARGB 0xFF804020 on stage 0.
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture), gfx::kOk);
    gfx::LockedRect r{};
    ASSERT_EQ(texture->LockRect(0, &r, 0), gfx::kOk);
    const std::uint32_t texel = 0xFF804020u;
    std::memcpy(r.bits, &texel, 4);
    texture->UnlockRect(0);
  }
  // GoogleTest calls this even when an ASSERT in SetUp has failed, so the buffer and texture may
  // still be null. They are released before the device that made them.
  void TearDown() override {
    if (vb) vb->Release();
    if (texture) texture->Release();
    ReleaseShaderBank();
    ForgetShaderPack();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }

  // Draws the full-screen triangle with the record (constants through the game
  // control, as a model draw does) and reads the back buffer's centre pixel.
  std::uint32_t Draw(ShaderProgram* program, void (*extra)(ShaderProgram*) = nullptr, bool read = true) {
    // Each draw sets its states again from the reset, so the result does not depend on which
    // program was drawn before it.
    ResetRenderStates();
    SetCullMode(0);
    SetZFunc(7);
    DisableAlphaTest();
    SetShaderVariant(3);  // opaque: the program's colour lands as it is
    SetBlendSetSelect(0);
    dev->SetTexture(0, texture);
    dev->SetStreamSource(0, vb, 0, sizeof(FullVertex));
    // Sends the full set of constants first; extra runs after it, so the values a test case writes
    // replace the game's own for this draw.
    GetShaderBankControl()->SetProgramConstants(program, 0);
    if (extra) extra(program);
    // The declaration is the same for every record, whatever layout it was found with: the buffer
    // holds a superset of the inputs, and a record without colour or indices leaves those unread.
    EXPECT_TRUE(BindShaderProgram(program, kFullDeclaration));
    dev->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
    dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1);
    // Callers that only watch the error log skip the read-back; the 0 returned then is not a
    // pixel.
    if (!read) return 0;
    gfx::Surface* back = nullptr;
    dev->GetRenderTarget(0, &back);
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->ReadSurface(back, &px), gfx::kOk);
    back->Release();
    // Row 8, column 8 of the 16 x 16 buffer, index 8 * 16 + 8 = 136. A failed read that leaves the
    // list empty gives 0 rather than an access out of range.
    return px.empty() ? 0 : px[(kSize / 2) * kSize + kSize / 2];
  }

  gfx::Device* dev = nullptr;
  gfx::VertexBuffer* vb = nullptr;
  gfx::Texture* texture = nullptr;
  shader_pack::Sources sources;
  unsigned errors_before = 0;

  // Returns a reference, so a missing name yields a static empty string that outlives the call.
  // The skinning check finds no marker in it and then expects a skinned layout.
  const std::string& FindFile(const std::string& name) const {
    static const std::string none;
    for (const auto& f : sources.files)
      if (f.first == name) return f.second;
    return none;
  }
};

int Channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

TEST_F(ShaderPackGpu, EveryProgramCompilesLinksAndDrawsInEachLayout) {
  // Compares with the count from before the pack was built; SetUp has called Finish since then.
  EXPECT_EQ(LogErrorCount(), errors_before) << "a shader of the pack failed to compile";
  ASSERT_TRUE(IsShaderBankCreated());
  int drawn = 0;
  for (const shader_pack::Program& p : sources.programs) {
    const std::string& file = p.pass_file[0];
    // The lookup returns null when the program has no record for a layout with blend indices, and
    // that pointer becomes the flag. The next check holds it against the "// no-skinning" marker
    // in the source of the first pass.
    const bool skinning = FindShaderProgram(p.id, std::vector<VertexElementDesc>{kPos, kIndices}.data(), 2);
    EXPECT_EQ(skinning, FindFile(file).find("// no-skinning") == std::string::npos) << p.id << " " << file;
    for (int skinned = 0; skinned < (skinning ? 2 : 1); ++skinned) {
      for (int coloured = 0; coloured < 2; ++coloured) {
        std::vector<VertexElementDesc> layout{kPos};
        if (skinned) layout.push_back(kIndices);
        if (coloured) layout.push_back(kColour);
        ShaderProgram* record = FindShaderProgram(p.id, layout.data(), static_cast<int>(layout.size()));
        ASSERT_NE(record, nullptr) << "program " << p.id << " skinned " << skinned << " coloured " << coloured;
        // Counted afresh for each draw, and read again only after Finish, so an error is blamed on
        // the one program and layout that caused it.
        const unsigned before = LogErrorCount();
        Draw(record, nullptr, false);
        dev->Finish();
        EXPECT_EQ(LogErrorCount(), before)
            << "program " << p.id << " (" << file << ") skinned " << skinned << " coloured " << coloured;
        ++drawn;
      }
    }
  }
  // Each program is drawn with and without colour, hence at least two draws; one with skinning
  // adds two more.
  EXPECT_GE(drawn, 2 * static_cast<int>(sources.programs.size()));
}

TEST_F(ShaderPackGpu, ProgramsComputeWhatTheirNamesSay) {
  const std::vector<VertexElementDesc> layout{kPos, kColour};
  auto program = [&](int id) { return FindShaderProgram(id, layout.data(), 2); };
  // Texel (0x80, 0x40, 0x20), white vertices.
  struct Case {
    const char* what;
    int id;
    void (*extra)(ShaderProgram*);
    int r, g, b;
  };
  // The expected row fits a blend from the first register to the second by the texel: red is 0.2 +
  // 0.502 * (0.6 - 0.2) = 0.401, which is 102 of 255.
  static auto transform = [](ShaderProgram* p) {
    const Vec4 regs[2] = {Vec4(0.2f, 0.2f, 0.2f, 1), Vec4(0.6f, 0.6f, 0.6f, 1)};
    SetShaderConstantFloats(p, kStagePixel, kPcLightCol, 0, 8, &regs[0].x);
  };
  // The first register weighs the channels: 0.299 * 128 + 0.587 * 64 + 0.114 * 32 = 79.5, so all
  // three channels are expected at 79 within the tolerance.
  static auto luminance = [](ShaderProgram* p) {
    const Vec4 regs[2] = {Vec4(0.299f, 0.587f, 0.114f, 0), Vec4(1, 1, 1, 1)};
    SetShaderConstantFloats(p, kStagePixel, kPcLightCol, 0, 8, &regs[0].x);
  };
  static auto full_fog = [](ShaderProgram* p) {
    const Vec4 colour(0, 0, 1, 1), params(-100, 1, 0, 0);
    SetShaderConstantFloats(p, kStagePixel, kPcFogColor, 0, 4, &colour.x);
    SetShaderConstantFloats(p, kStagePixel, kPcFogPrm, 0, 4, &params.x);
  };
  // The inverted row is 255 minus each texel channel, for example 255 - 0x40 = 0xBF. Program 73 is
  // drawn in fog first and then without, so the last row also shows that the fog written by
  // full_fog does not carry over to the next draw.
  const Case cases[] = {
      {"2D colour", 0, nullptr, 255, 255, 255},
      {"2D texture", 1, nullptr, 0x80, 0x40, 0x20},
      {"2D colour transform", 37, transform, 102, 77, 64},
      {"2D inverted", 38, nullptr, 0x7F, 0xBF, 0xDF},
      {"2D grey", 39, luminance, 79, 79, 79},
      {"screen copy", 99, nullptr, 0x80, 0x40, 0x20},
      {"unlit texture in full fog", 73, full_fog, 0, 0, 255},
      {"unlit texture without fog", 73, nullptr, 0x80, 0x40, 0x20},
  };
  for (const Case& c : cases) {
    ShaderProgram* p = program(c.id);
    ASSERT_NE(p, nullptr) << c.what;
    const std::uint32_t px = Draw(p, c.extra);
    EXPECT_NEAR(Channel(px, 16), c.r, 2) << c.what;
    EXPECT_NEAR(Channel(px, 8), c.g, 2) << c.what;
    EXPECT_NEAR(Channel(px, 0), c.b, 2) << c.what;
  }
  // The toon ramp keeps the texture's hue and neither blacks it out nor burns it.
  const std::uint32_t toon = Draw(program(70));
  EXPECT_GT(Channel(toon, 16), Channel(toon, 8));
  EXPECT_GT(Channel(toon, 8), Channel(toon, 0));
  // With integer division the bounds for red are 128 * 3 / 10 = 38 and 128 * 5 / 4 = 160.
  EXPECT_GE(Channel(toon, 16), 0x80 * 3 / 10);
  EXPECT_LE(Channel(toon, 16), 0x80 * 5 / 4);
  // The scene's colour scale (the current tint) reaches 3D programs.
  SetCurrentTint(ColorRGBA(0.5f, 0.5f, 0.5f, 1));
  const std::uint32_t tinted = Draw(program(73));
  // The tint is shared state outside the fixture, so it goes back to white before the check. Half
  // of the texel's red 0x80 is the 0x40 expected.
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  EXPECT_NEAR(Channel(tinted, 16), 0x40, 2);
}

}  // namespace
