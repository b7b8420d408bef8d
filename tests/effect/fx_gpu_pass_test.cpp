// GPU element passes on the recording device: the objects a pass makes, the
// three passes' calls, restarts, and what the pass leaves to the next draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_draw.h"
#include "effect/fx_gpu_pass_fixture.h"
#include "effect/fx_runtime.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_record.h"
#include "support/log_capture.h"

namespace {

using fx_gpu_fixture::GpuEffect;
using fx_gpu_fixture::GpuPass;
using Lines = std::vector<std::string>;

std::unique_ptr<gfx::Device> Recording() {
  gfx::DeviceDesc d;
  d.present.back_buffer_width = 320;
  d.present.back_buffer_height = 180;
  return gfx::Device::Create(d);
}

std::string Id(const gfx::Resource* r) { return "#" + std::to_string(r->id()); }
int Count(const Lines& lines, const std::string& s) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), s));
}
int CountPrefix(const Lines& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}
Lines Take(GpuPass& g) {
  g.device()->Finish();
  return g.device()->TakeRecording();
}

}  // namespace

// Five elements: 3 x 3 maps in three pairs, five vertices of 36 bytes, and
// every pass draws five points; the shape maps go after the first pass.
TEST(FxGpuPass, FiveElementsUseThreeByThreeTargetsAndFiveVertices) {
  GpuPass g(Recording());
  g.device()->TakeRecording();
  ASSERT_TRUE(g.Create(GpuEffect(fx_gpu_fixture::kFiveResting)));
  ASSERT_NE(g.pass(), nullptr);
  EXPECT_EQ(FxGpuElementPassCount(&g.block), 5u);
  EXPECT_EQ(g.pass()->side, 3u);
  Lines made = Take(g);
  EXPECT_EQ(CountPrefix(made, "CreateBuffer "), 1);
  EXPECT_EQ(Count(made, "CreateBuffer " + Id(g.pass()->vertices) + " vertex 180 dynamic"), 1);
  for (const auto& set : g.pass()->sets)
    for (gfx::Texture* map : set.map)
      EXPECT_EQ(Count(made, "CreateTexture " + Id(map) + " 3x3 levels 1 format 113 usage 0x1"), 1);
  EXPECT_EQ(Count(made, "CreateTexture " + Id(g.pass()->shape_map) + " 3x3 levels 1 format 116 usage 0x0"), 1);
  EXPECT_EQ(Count(made, "CreateTexture " + Id(g.pass()->alpha_curve) + " 256x1 levels 1 format 114 usage 0x0"), 1);
  EXPECT_EQ(Count(made, "CreateTexture " + Id(g.pass()->uv_pattern) + " 1x1 levels 1 format 116 usage 0x0"), 1);
  const std::string shape = Id(g.pass()->shape_map), normals = Id(g.pass()->shape_normals);

  g.Draw(1.0f, true);
  const Lines first = Take(g);
  EXPECT_EQ(Count(first, "Draw 1 0 5"), 3) << "initialise, update and draw";
  const auto& s = g.pass()->sets;
  EXPECT_EQ(Count(first, "StretchRect " + Id(s[0].map[0]) + " 0 0 3 3 -> " + Id(s[2].map[0]) + " 0 0 3 3 POINT"), 1);
  EXPECT_EQ(Count(first, "StretchRect " + Id(s[0].map[1]) + " 0 0 3 3 -> " + Id(s[2].map[1]) + " 0 0 3 3 POINT"), 1);
  EXPECT_EQ(Count(first, "SetRenderTarget 1 " + Id(s[1].map[1]) + " 0"), 1) << "the update writes set 1";
  EXPECT_EQ(Count(first, "Destroy " + shape), 1);
  EXPECT_EQ(Count(first, "Destroy " + normals), 1);
  EXPECT_EQ(Count(first, "SetTexture 8 " + Id(s[1].map[0])), 1) << "the draw reads what the update wrote";
  EXPECT_EQ(g.pass()->read_set, 1u);
  EXPECT_EQ(g.device()->GetRenderState(gfx::RenderState::PointSpriteEnable), 0u) << "restored";
  gfx::Surface* target = nullptr;
  ASSERT_EQ(g.device()->GetRenderTarget(1, &target), gfx::kErrNotAvailable) << "targets restored";
}

// A draw without an update draws the state the last update left, the same
// each time; an update then alternates the sets.
TEST(FxGpuPass, DrawnTwiceWithoutAnUpdateDrawsTheSameState) {
  GpuPass g(Recording());
  ASSERT_TRUE(g.Create(GpuEffect(fx_gpu_fixture::kFiveResting)));
  g.Draw(1.0f, true);
  Take(g);
  g.Draw(0.0f, false);
  const Lines once = Take(g);
  g.Draw(0.0f, false);
  const Lines twice = Take(g);
  EXPECT_EQ(once, twice);
  EXPECT_EQ(Count(once, "Draw 1 0 5"), 1) << "the draw pass alone";
  EXPECT_EQ(CountPrefix(once, "SetRenderTarget 1 "), 0);
  EXPECT_EQ(Count(once, "SetTexture 8 " + Id(g.pass()->sets[1].map[0])), 1);

  g.Draw(0.5f, true);
  const Lines updated = Take(g);
  EXPECT_EQ(Count(updated, "Draw 1 0 5"), 2);
  EXPECT_EQ(Count(updated, "SetRenderTarget 0 " + Id(g.pass()->sets[0].map[0]) + " 0"), 1) << "back into set 0";
  EXPECT_EQ(g.pass()->read_set, 0u);
}

// A restart copies the kept first state into set 0 and updates from there,
// whichever set was read before.
TEST(FxGpuPass, RestartCopiesTheFirstStateBack) {
  for (int updates : {1, 2}) {
    GpuPass g(Recording());
    ASSERT_TRUE(g.Create(GpuEffect(fx_gpu_fixture::kFiveResting)));
    for (int i = 0; i < updates; ++i) g.Draw(1.0f, true);
    Take(g);
    g.Draw(1.0f, false, true);
    const Lines restart = Take(g);
    const auto& s = g.pass()->sets;
    const auto copy = [&](int m) {
      return "StretchRect " + Id(s[2].map[m]) + " 0 0 3 3 -> " + Id(s[0].map[m]) + " 0 0 3 3 POINT";
    };
    ASSERT_EQ(Count(restart, copy(0)), 1) << updates;
    ASSERT_EQ(Count(restart, copy(1)), 1);
    const auto at = [&](const std::string& l) {
      return std::find(restart.begin(), restart.end(), l) - restart.begin();
    };
    EXPECT_LT(at(copy(1)), at("SetRenderTarget 0 " + Id(s[1].map[0]) + " 0")) << "copied before the update";
    EXPECT_EQ(Count(restart, "Draw 1 0 5"), 2) << "update and draw";
    EXPECT_EQ(g.pass()->read_set, 1u);
    EXPECT_EQ(g.block.restarted, 0);
  }
}

// The pass sets the device behind the render context: the replay resets the
// context, so the next element pass sends its blending again after a pass
// that left blending off (mode 0).
TEST(FxGpuPass, AfterBlendModeZeroTheNextPassSetsBlendingAgain) {
  GpuPass g(Recording());
  ASSERT_TRUE(g.Create(GpuEffect(std::string(fx_gpu_fixture::kFiveResting) + "    set blend_mode 0\n")));
  FxRenderContext* c = g.context();
  std::uint32_t bytes = 0;
  const char* vs = FxGpuPassProgramText(FxGetShaderPackHolder(), kFxGpuPassDrawVertex, &bytes);
  std::uint32_t pixel_bytes = 0;
  const char* ps = FxGpuPassProgramText(FxGetShaderPackHolder(), kFxGpuPassDrawPixel, &pixel_bytes);
  const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float2, 0, gfx::DeclUsage::TexCoord, 0}, gfx::kDeclEnd};
  FxGpuProgram* program = FxCreateProgram(c, FxProgramDesc{7, vs, bytes, ps, pixel_bytes, elements});
  ASSERT_NE(program, nullptr);
  FxGpuBuffer* buffer = FxCreateDynamicVertexBuffer(c, 0, 64);
  ASSERT_NE(buffer, nullptr);
  const auto element_pass = [&] {
    FxSetBlendMode(c, 1);
    FxSetProgram(c, program);
    FxSetVertexStream(c, buffer, 0, 0);
    FxSetVertexStride(c, 8);
    FxSetVertexCount(c, 3);
    FxSetPrimitive(c, 1);
    FxDrawCurrent(c, nullptr);
  };
  element_pass();
  Take(g);
  FxSceneParams scene{};
  FxReplayFrame frame{c, &scene, 0};
  FxResetDrawCounters();
  FxReplayGpuElementPass(&g.block, frame);
  const Lines gpu = Take(g);
  EXPECT_EQ(FxGetFrameStats()->update[3], 5u) << "the elements go to the GPU-pass word";
  EXPECT_EQ(FxGetFrameStats()->draw_calls, 0u) << "the renderer's draw count is for element and mesh passes";
  EXPECT_EQ(g.device()->GetRenderState(gfx::RenderState::AlphaBlendEnable), 0u) << "mode 0: blending off";
  EXPECT_EQ(Count(gpu, "SetRenderState ALPHABLENDENABLE 1"), 0);
  element_pass();
  const Lines next = Take(g);
  EXPECT_EQ(Count(next, "SetRenderState ALPHABLENDENABLE 1"), 1);
  FxReleaseVertexBuffer(buffer);
  FxReleaseProgram(program);
}

// Set-ups that cannot work leave the request empty and nothing behind: no
// elements, a pattern whose repeats miss its frame count (refused on open
// already), a device without four targets.
TEST(FxGpuPass, FailedSetUpsLeaveTheRequestEmpty) {
  LogCapture log;
  {
    GpuPass g(Recording());
    const std::uint32_t before = g.device()->DefaultPoolCount();
    EXPECT_FALSE(g.Create(GpuEffect("    set count 0\n")));
    EXPECT_EQ(g.request.resource, nullptr);
    EXPECT_EQ(FxGpuElementPassesListed(), 0u);
    EXPECT_EQ(g.device()->DefaultPoolCount(), before) << "what the set-up made went again";
    g.Draw(1.0f, true);  // no pass: nothing happens
    EXPECT_EQ(FxGpuElementPassCount(&g.block), 0u);
  }
  const std::string pattern = std::string(fx_gpu_fixture::kFiveResting) +
                              "    set uv_from_pattern 1\n    set uv_duration 4\n";
  struct Case {
    std::string uv;
    bool opens;
    std::uint32_t frames;
  } cases[] = {
      {"    uv 496 0 2 0 0 0.5 0.5 ; 3 0.5 0 0.5 0.5\n", true, 5},
      {"    uv 496 0 2 0 0 0.5 0.5 ; 3 0.5 0 0.5 0.5\n    set pattern_frames 6\n", false, 0},
      {"    uv 496 0 2 0 0 0.5 0.5 ; 3 0.5 0 0.5 0.5\n    set pattern_frames 4\n", false, 0},
      {"", true, 1},
      // A frame count past one texture row, which the repeats do make.
      {"    uv 496 0 1 0 0 1 1 ; 1073741824 0 0 1 1\n    set pattern_frames 1073741825\n", false, 0},
      {"    uv 496 0 1 0 0 1 1 ; 4096 0 0 1 1\n    set pattern_frames 4097\n", false, 0},
      {"    uv 496 0 1 0 0 1 1 ; 4095 0 0 1 1\n    set pattern_frames 4096\n", true, 4096},
  };
  for (const Case& c : cases) {
    GpuPass g(Recording());
    EXPECT_EQ(g.Create(GpuEffect(pattern + c.uv)), c.opens) << c.uv;
    if (c.opens) {
      EXPECT_EQ(g.pass()->uv_frames, c.frames) << c.uv;
    }
  }
  EXPECT_TRUE(log.Has(LogLevel::Error, {"pattern_frames"})) << "the refusal names the field";
}

// The entries' rectangles fill the pattern texture by their repeat counts.
TEST(FxGpuPass, PatternTexelsRepeatEachEntry) {
  const std::string text = GpuEffect(std::string(fx_gpu_fixture::kFiveResting) +
                                     "    set uv_from_pattern 1\n    set uv_duration 2\n"
                                     "    uv 496 0 2 0 0 0.5 0.5 ; 1 0.5 0.25 0.5 0.75\n");
  Bytes blob = fx_tools::WriteEffectData(fx_tools::ParseEffectText(text));
  ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "pattern"));
  const std::uint32_t at = FxRecordChild(blob.data(), blob.size(), FxEffectRootOffset(blob.data(), blob.size()), 0);
  float texels[12] = {};
  ASSERT_TRUE(FxGpuPatternTexels(blob.data(), static_cast<std::uint32_t>(blob.size()), blob.data() + at, texels));
  const float want[12] = {0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(texels[i], want[i]) << i;
  // A record whose entries slot points past the data is refused, not read.
  std::uint32_t past = static_cast<std::uint32_t>(blob.size()) - 8;
  std::memcpy(blob.data() + at + kFxGpuPatternEntries, &past, 4);
  EXPECT_FALSE(FxGpuPatternTexels(blob.data(), static_cast<std::uint32_t>(blob.size()), blob.data() + at, texels));
}

// The draw program divides an element's age by the frame duration: several
// frames need one (refused on open otherwise), a single frame shows whatever
// the duration says, so the pass hands the program a duration of at least 1.
TEST(FxGpuPass, UvFramesNeedADurationOnlyWhenThereAreSeveral) {
  const std::string pattern = "    set uv_from_pattern 1\n    uv 496 0 2 0 0 0.5 0.5 ; 3 0.5 0 0.5 0.5\n";
  const std::string single = "    set uv_from_pattern 1\n    uv 496 0 1 0 0 0.5 0.5\n";
  struct Case {
    std::string fields;
    bool opens;
    std::uint32_t frames;
    float duration;
  } cases[] = {
      {"", true, 1, 1.0f},
      {"    set uv_grid 3\n    set uv_frames_per_cell 2\n    set uv_duration 8\n", true, 4, 16.0f},
      {"    set uv_grid 3\n    set uv_frames_per_cell 1\n", false, 0, 0},
      {"    set uv_grid 5\n    set uv_duration 8\n", false, 0, 0},
      {"    set uv_grid 9\n", true, 1, 1.0f},
      {pattern + "    set uv_duration 6\n", true, 5, 6.0f},
      {pattern, false, 0, 0},
      {single, true, 1, 1.0f},
      {"    set uv_from_pattern 1\n    set uv_frames_per_cell 3\n    set uv_duration 2\n", true, 1, 6.0f},
      {"    set uv_from_pattern 1\n    uv 496 0 0 0 0 0.5 0.5\n    set uv_duration 4\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    GpuPass g(Recording());
    EXPECT_EQ(g.Create(GpuEffect(std::string(fx_gpu_fixture::kFiveResting) + c.fields)), c.opens) << c.fields;
    if (!c.opens) {
      EXPECT_TRUE(log.Has(LogLevel::Error, {"refused"})) << c.fields << log.All();
      continue;
    }
    EXPECT_EQ(g.pass()->uv_frames, c.frames) << c.fields;
    EXPECT_EQ(g.pass()->uv_duration, c.duration) << c.fields;
    g.Draw(1.0f, true);
    EXPECT_FALSE(log.Has(LogLevel::Error, {""})) << c.fields << log.All();
  }
}

// The pass reads the record up to its target-shape word: a record that ends
// before it (the format alone allows 512 bytes) is refused on open rather
// than read into whatever follows it.
TEST(FxGpuPass, RecordsEndingBeforeTheTargetShapeAreRefused) {
  const std::string text = "record 0\n  name 0x20 root\n  record 5 516\n    name 0x20 gpu\n" +
                           std::string(fx_gpu_fixture::kFiveResting) + "  end\nend\n";
  const Bytes written = fx_tools::WriteEffectData(fx_tools::ParseEffectText(text));
  for (std::uint32_t size : {512u, 515u, 516u}) {
    LogCapture log;
    Bytes blob = written;
    // The first child follows the root's own bytes.
    const std::uint32_t at = kFxRootOffset + FxRecU32(blob.data() + kFxRootOffset, 4);
    ASSERT_EQ(FxRecU32(blob.data() + at, 0), 5u);
    ASSERT_EQ(FxRecU32(blob.data() + at, 4), 516u);
    std::memcpy(blob.data() + at + 4, &size, 4);  // the record's own size; it has no children
    EXPECT_EQ(FxPrepareEffectData(blob.data(), blob.size(), "short"), size >= kFxGpuRecordEnd) << size;
    EXPECT_EQ(log.Has(LogLevel::Error, {"shorter than its fields"}), size < kFxGpuRecordEnd) << size << log.All();
  }
}
