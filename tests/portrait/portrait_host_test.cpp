// The portrait host: meshes in system memory (grid layout, colours, texture
// coordinates, refused creations) and the device states of a portrait draw as
// they reach the recording backend; the engine's matrix operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "facerig_test_support.h"
#include "platform/gfx/device.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"
#include "system/recording_device.h"

namespace {

using Lines = std::vector<std::string>;

// Vertex and colour data are read out of raw bytes; copying them avoids a misaligned or wrongly
// typed pointer access.
float Float(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Keeps the lines that begin with the prefix: searching backwards from position 0 can match only
// at the start, so a prefix found later in a line does not count.
Lines Matching(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace

// A grid of 2 by 1 cells has (2 + 1) * (1 + 1) = 6 vertices and 2 * 1 * 6 = 12 indices. Without
// colours a vertex takes 20 bytes: three position floats, then two texture coordinates.
TEST(PortraitHostMesh, GridOfTwoByOneHasItsVerticesAndTrianglesInRows) {
  HostMesh* mesh = HostCreateGridMesh(nullptr, 2, 1, 0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertexCount, 6);
  EXPECT_EQ(mesh->indexCount, 12);
  EXPECT_EQ(HostVertexStride(mesh), 20);
  // The top row comes first, and x runs from -1 to 1 within each row.
  const float xs[6] = {-1, 0, 1, -1, 0, 1}, ys[6] = {1, 1, 1, -1, -1, -1};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(Float(mesh->vertices + 20 * k), xs[k]) << k;
    EXPECT_FLOAT_EQ(Float(mesh->vertices + 20 * k + 4), ys[k]) << k;
  }
  // Each cell gives two triangles with the same winding. The left cell has corners 0, 1, 3, 4 and
  // splits along 1-3; the right one has 1, 2, 4, 5 and splits along 2-4.
  const std::uint16_t want[12] = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(mesh->indices[i], want[i]) << i;
  HostFreeMesh(nullptr, mesh);
}

// A coloured vertex takes 24 bytes: the position at 0, the packed colour at 12 and the texture
// coordinates at 16 and 20. The second vertex therefore starts at byte 24.
TEST(PortraitHostMesh, ColoursPackUnderTheTintAndTextureCoordinatesFlip) {
  HostMesh* mesh = HostCreateMesh(nullptr, 1, 1, 2, 3, 1);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(HostVertexStride(mesh), 24);
  EXPECT_EQ(Word(mesh->vertices + 12), 0xFFFFFFFFu);  // white at creation
  const float colours[8] = {1, 0.5f, 0, 1, 2.0f, -1.0f, 1, 1};
  HostSetMeshColours(nullptr, mesh, colours);
  // The tint is multiplied into the stored colours, so the packed words are checked only after
  // both calls. Alpha becomes 1 * 0.5 * 255 = 127.5, cut to 127 (0x7F), not rounded up.
  const float tint[4] = {1, 1, 1, 0.5f};
  HostSetMeshTint(nullptr, mesh, tint);
  // alpha 127, red 255, green 127, blue 0; a channel out of 0..1 is held at its end.
  EXPECT_EQ(Word(mesh->vertices + 12), 0x7FFF7F00u);
  EXPECT_EQ(Word(mesh->vertices + 24 + 12), 0x7FFF00FFu);
  // Only v is flipped, to 1 - v: 0.75 becomes 0.25 in the first vertex, and 0 becomes 1 in the
  // second.
  const float uv[4] = {0.25f, 0.75f, 1, 0};
  HostSetMeshUVs(nullptr, mesh, uv);
  EXPECT_FLOAT_EQ(Float(mesh->vertices + 16), 0.25f);
  EXPECT_FLOAT_EQ(Float(mesh->vertices + 20), 0.25f);
  EXPECT_FLOAT_EQ(Float(mesh->vertices + 24 + 20), 1.0f);
  HostFreeMesh(nullptr, mesh);
}

TEST(PortraitHostMesh, CreationFailsWhenMemoryIsRefusedOrIndicesCannotReachTheVertices) {
  using facerig_test::Hooks;
  FaceRigSetAllocator(facerig_test::TestAlloc, facerig_test::TestFree);
  Hooks() = {};
  // Refuses a different allocation of the creation on each round, so every partly built state has
  // to be undone. The count goes back to 0 before the next round.
  for (long failAfter = 0; failAfter < 4; ++failAfter) {
    Hooks().failAfter = failAfter;
    EXPECT_EQ(HostCreateGridMesh(nullptr, 4, 4, 1), nullptr) << failAfter;
    EXPECT_TRUE(Hooks().live.empty()) << "a refused creation keeps nothing";
    Hooks().allocations = 0;
  }
  Hooks().failAfter = -1;
  // Indices are 16 bits wide and reach vertex 65535 at most. 256 * 257 vertices are too many,
  // while 256 * 256 just fit.
  EXPECT_EQ(HostCreateGridMesh(nullptr, 255, 256, 0), nullptr);  // 65792 vertices
  HostMesh* largest = HostCreateGridMesh(nullptr, 255, 255, 0);  // exactly 65536
  EXPECT_NE(largest, nullptr);
  HostFreeMesh(nullptr, largest);
  EXPECT_TRUE(Hooks().live.empty());
  // The default allocator returns only after the last mesh is freed, since memory has to go back
  // through the pair of functions that supplied it.
  FaceRigSetAllocator(nullptr, nullptr);
}

// The face matrix is state shared by these calls: one sets it, one multiplies into it and one
// reads it. Translation sits in elements 12 to 14, so points are row vectors multiplied from the
// left.
TEST(FaceMatrix, TransformsPlaceAboutThePivotAndMultiplyInPlace) {
  const float zero[3] = {0, 0, 0};
  SetFaceTransform(zero, zero, zero);
  float m[16];
  GetFaceMatrix(m);
  const float identityShifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, kFaceZShift, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], identityShifted[i]) << i;

  // Multiplying a move in must not add the z shift a second time: element 14 stays at one shift
  // while x and y take the move.
  const float move[3] = {2, 3, 0};
  MulFaceTransform(zero, zero, move);
  GetFaceMatrix(m);
  EXPECT_FLOAT_EQ(m[12], 2);
  EXPECT_FLOAT_EQ(m[13], 3);
  EXPECT_FLOAT_EQ(m[14], kFaceZShift);
  EXPECT_FLOAT_EQ(m[0], 1);

  // 90 degrees about z around the pivot (1, 0, 0) takes (2, 0, 0) to (1, -1, 0)
  // before the z shift.
  const float pivot[3] = {1, 0, 0}, angles[3] = {0, 0, 90};
  // The point lies at (1, 0) from the pivot, turns to (0, -1) and gets the pivot added back, which
  // gives (1, -1). A positive angle thus turns clockwise when y points up. The tolerance absorbs
  // the rounding of the sine and cosine.
  float t[16];
  FaceTransformMatrix(pivot, angles, zero, 0.0f, t);
  const float x = 2 * t[0] + t[12], y = 2 * t[1] + t[13];
  EXPECT_NEAR(x, 1.0f, 1e-5);
  EXPECT_NEAR(y, -1.0f, 1e-5);

  float a[16], b[16], separate[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>(i + 1);
    b[i] = static_cast<float>(16 - i) * 0.5f;
  }
  // The second argument receives the product. Passing b as both result and factor must give the
  // same values as a separate result, so no element of b may be overwritten while it is still
  // needed.
  MultiplyMatrix44(a, separate, b);
  MultiplyMatrix44(a, b, b);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b[i], separate[i]) << i;
}

// Gives each case a 960 by 540 host on the recording device and one managed texture, wrapped in a
// box that the host can select.
class PortraitHostDevice : public RecordingDeviceTest {
 protected:
  FaceRenderHost host{960, 540, nullptr, nullptr};
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    host.device = GetRenderDevice();
    ASSERT_EQ(host.device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture), gfx::kOk);
    box.texture = texture;
    // Drops the calls recorded during setup, so that a case sees only its own.
    Calls();
  }
  void TearDown() override {
    // The selected texture outlives a single draw, so it is deselected before its release;
    // otherwise the host would keep a pointer to a dead texture. The device goes last.
    HostSetTexture(nullptr, nullptr);
    texture->Release();
    RecordingDeviceTest::TearDown();
  }
  gfx::Texture* texture = nullptr;
  TextureBox box{};
};

// The rectangle is half the screen each way, so both scales are 0.5. The offsets are 4 * 96 / 960
// = 0.4 and 4 * -54 / 540 = -0.4. In the projection, depth scales by 1 / (50 + 50) = 0.01 and
// shifts by 50 / 100 = 0.5.
TEST_F(PortraitHostDevice, BeginDrawMapsPortraitSpaceOntoTheRectangleWithFixedFunctionStages) {
  HostBeginDraw(&host, 96, -54, 480, 270);
  const Lines calls = Calls();
  // Projection: orthographic 4 x 4, near -50, far 50; view: (w / W, h / H) and
  // (4x / W, 4y / H).
  EXPECT_TRUE(Has(calls, "SetTransform 3 0.5 0 0 0 0 0.5 0 0 0 0 0.01 0 0 0 0.5 1"));
  EXPECT_TRUE(Has(calls, "SetTransform 2 0.5 0 0 0 0 0.5 0 0 0 0 1 0 0.4 -0.4 0 1"));
  for (const char* line :
       {"SetRenderState CLIPPING 0", "SetRenderState CULLMODE 1", "SetRenderState ZENABLE 0",
        "SetRenderState ZWRITEENABLE 0", "SetRenderState LIGHTING 0", "SetTextureStageState 0 COLOROP 2",
        "SetTextureStageState 0 COLORARG1 2", "SetTextureStageState 0 ALPHAOP 2", "SetTextureStageState 1 COLOROP 4",
        "SetTextureStageState 1 COLORARG2 6", "SetTextureStageState 1 ALPHAARG2 6", "SetTextureStageState 2 COLOROP 1",
        "SetTextureStageState 2 ALPHAOP 1"})
    EXPECT_TRUE(Has(calls, line)) << line;
}

// The state numbers are those of Direct3D 9. Kind -1 switches blending and the alpha test off, 0
// is ordinary alpha blending and 2 multiplies the target by the source colour. The alpha reference
// is scaled to a byte and cut: 0.5 gives 127, and 0.04 gives 10 from 10.2.
TEST_F(PortraitHostDevice, BlendAlphaAndStencilModes) {
  struct Case {
    int kind;
    float ref;
    Lines want;
  };
  const Case blends[] = {
      {-1, 0.5f, {"SetRenderState ALPHABLENDENABLE 0", "SetRenderState ALPHATESTENABLE 0"}},
      {0,
       0.5f,
       {"SetRenderState ALPHABLENDENABLE 1", "SetRenderState SRCBLEND 5", "SetRenderState DESTBLEND 6",
        "SetRenderState ALPHATESTENABLE 1", "SetRenderState ALPHAFUNC 5", "SetRenderState ALPHAREF 127"}},
      {2, 0.04f, {"SetRenderState SRCBLEND 1", "SetRenderState DESTBLEND 3", "SetRenderState ALPHAREF 10"}},
  };
  for (const Case& c : blends) {
    HostSetBlendMode(&host, c.kind, c.ref);
    const Lines calls = Calls();
    for (const std::string& line : c.want) EXPECT_TRUE(Has(calls, line)) << c.kind << ": " << line;
  }
  // Mode 0 clears the mark wherever it draws, mode 1 sets it, and mode 3 draws only where no mark
  // is set and leaves the marks alone. The reference field is not used here.
  const Case stencils[] = {
      {0, 0, {"SetRenderState STENCILENABLE 1", "SetRenderState STENCILFUNC 8", "SetRenderState STENCILPASS 2"}},
      {1, 0, {"SetRenderState STENCILFUNC 8", "SetRenderState STENCILPASS 3", "SetRenderState STENCILREF 1"}},
      {3, 0, {"SetRenderState STENCILFUNC 3", "SetRenderState STENCILREF 0", "SetRenderState STENCILPASS 1"}},
      {-1, 0, {"SetRenderState STENCILENABLE 0"}},
  };
  for (const Case& c : stencils) {
    HostSetStencilMode(&host, c.kind);
    const Lines calls = Calls();
    for (const std::string& line : c.want) EXPECT_TRUE(Has(calls, line)) << c.kind << ": " << line;
    // These are expected in every mode, even with the stencil switched off: only bit 0 is read or
    // written, and a failed test keeps the mark.
    for (const char* common : {"SetRenderState STENCILMASK 1", "SetRenderState STENCILWRITEMASK 1",
                               "SetRenderState STENCILFAIL 1", "SetRenderState STENCILZFAIL 1"})
      EXPECT_TRUE(Has(calls, common)) << c.kind << ": " << common;
  }
}

// A coloured and a plain mesh take different vertex formats, and the draw has to pass the matching
// stride and byte count.
TEST_F(PortraitHostDevice, MeshDrawsFromUserMemoryOnlyWithATextureAndPutsTheShadersBack) {
  HostMesh* mesh = HostCreateGridMesh(&host, 2, 1, 1);
  ASSERT_NE(mesh, nullptr);
  const float tint[4] = {1, 1, 1, 0.5f};
  HostSetMeshTint(&host, mesh, tint);
  HostSetTexture(&host, nullptr);
  HostDrawMesh(&host, mesh);
  EXPECT_TRUE(Matching(Calls(), "DrawIndexedUP").empty()) << "no texture, no draw";

  HostSetTexture(&host, &box);
  HostDrawMesh(&host, mesh);
  const Lines calls = Calls();
  EXPECT_TRUE(Has(calls, "SetTexture 0 " + Id(texture)));
  EXPECT_TRUE(Has(calls, "SetSamplerState 0 ADDRESSU 3"));
  EXPECT_TRUE(Has(calls, "SetSamplerState 0 MAGFILTER 2"));
  EXPECT_TRUE(Has(calls, "SetRenderState COLORVERTEX 1"));
  EXPECT_TRUE(Has(calls, "SetRenderState DIFFUSEMATERIALSOURCE 1"));
  // The tint also reaches stage 1 as a packed constant: alpha 0.5 gives 0x7F above full white.
  EXPECT_TRUE(Has(calls, "SetTextureStageState 1 CONSTANT " + std::to_string(0x7FFFFFFFu)));
  EXPECT_TRUE(Has(calls, "SetFVF 0x142"));
  // Four triangles over 6 vertices, with 6 * 24 = 144 bytes of vertex data.
  EXPECT_TRUE(Has(calls, "DrawIndexedUP 4 0 6 4 stride 24 bytes 144"));
  EXPECT_TRUE(Has(calls, "SetFVF 0x0")) << "the vertex input goes back to the declaration";
  HostFreeMesh(&host, mesh);

  // The texture chosen above is still selected, so this mesh draws as well. Without colours it has
  // 4 vertices of 20 bytes, 80 in all, and its format lacks the colour bit 0x40.
  HostMesh* plain = HostCreateGridMesh(&host, 1, 1, 0);
  HostDrawMeshIfTextured(&host, plain);
  const Lines plainCalls = Calls();
  EXPECT_TRUE(Has(plainCalls, "SetRenderState COLORVERTEX 0"));
  EXPECT_TRUE(Has(plainCalls, "SetFVF 0x102"));
  EXPECT_TRUE(Has(plainCalls, "DrawIndexedUP 4 0 4 2 stride 20 bytes 80"));
  HostFreeMesh(&host, plain);
}
