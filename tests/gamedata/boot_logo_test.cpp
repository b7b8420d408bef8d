// The logo scene's rules that do not need a running game: reading the STEP
// table, where the picture's texture coordinates end, the fade and its skips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/input.h"
#include "base/log.h"
#include "core/name_hash.h"
#include "sysmenu/boot_logo.h"
#include "lib/logo_steps_writer.h"

namespace {

struct ErrorProbe {
  ErrorProbe() { LogResetErrorCount(); }
  unsigned errors() const { return LogErrorCount(); }
};

TEST(LogoStepTable, ReadsWhatTheWriterWritesAndRefusesCountsBeyondTheTable) {
  const std::vector<LogoStep> steps = {{0, 1234, 1, 2}, {1, -5, 0, 7}};
  const Bytes good = BuildLogoSteps(steps);
  ASSERT_EQ(good.size(), 4u + 32u);
  const LogoStep* entries = nullptr;
  ASSERT_EQ(ReadLogoStepTable(good.data(), good.size(), &entries), 2);
  EXPECT_EQ(entries[1].kind, 1);
  EXPECT_EQ(entries[1].name, -5);
  EXPECT_EQ(entries[1].seconds, 7);

  Bytes longer = good;
  longer.resize(good.size() + 9, 0xee);  // bytes after the entries are not read
  Bytes huge = good, negative = good;
  PokeU32(huge, 0, 3);
  PokeU32(negative, 0, 0xffffffffu);
  const struct {
    const char* what;
    Bytes table;
    int count;
  } cases[] = {
      {"no count", {}, -1},
      {"cut count", {2, 0}, -1},
      {"empty list", BuildLogoSteps({}), 0},
      {"one entry more than the bytes hold", huge, -1},
      {"negative count", negative, -1},
      {"cut in the last entry", Bytes(good.begin(), good.end() - 1), -1},
      {"trailing bytes", longer, 2},
  };
  for (const auto& c : cases) {
    ErrorProbe probe;
    EXPECT_EQ(ReadLogoStepTable(c.table.data(), c.table.size(), nullptr), c.count) << c.what;
    EXPECT_EQ(probe.errors(), c.count < 0 ? 1u : 0u) << c.what;
  }
  EXPECT_EQ(ReadLogoStepTable(nullptr, 16, nullptr), -1);
}

TEST(LogoStepSource, NamesBecomeNameKeysAndBadLinesAreRefused) {
  std::vector<LogoStep> steps;
  std::string error;
  ASSERT_TRUE(ParseLogoStepSource("# comment\npicture VUSLE 1 2\n\nmovie INTRO 0 5 # trailing\n", &steps, &error))
      << error;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].kind, 0);
  EXPECT_EQ(static_cast<NameKey>(steps[0].name), NameHash("VUSLE"));
  EXPECT_EQ(steps[1].kind, 1);
  EXPECT_EQ(steps[1].skip, 0);
  for (const char* bad : {"picture VUSLE 1\n", "slide VUSLE 1 2\n", "picture VUSLE 2 2\n", "movie A 0 -1\n",
                          "picture VUSLE 1 2 extra\n"}) {
    std::vector<LogoStep> out;
    EXPECT_FALSE(ParseLogoStepSource(bad, &out, &error)) << bad;
  }
}

TEST(LogoPicture, TextureCoordinatesCoverA512HighImageWholeElseTheScreenCorner) {
  const struct {
    int height;
    float u, v;
  } cases[] = {{512, 1.0f, 1.0f}, {1024, 0.9375f, 0.53125f}, {544, 0.9375f, 0.53125f}, {256, 0.9375f, 0.53125f}};
  for (const auto& c : cases) {
    const LogoTexCoords uv = LogoPictureTexCoords(c.height);
    EXPECT_FLOAT_EQ(uv.u, c.u) << c.height;
    EXPECT_FLOAT_EQ(uv.v, c.v) << c.height;
  }
}

TEST(LogoPicture, SkipIsStartCrossOrAReleasedLeftButton) {
  EXPECT_TRUE(LogoSkipRequested(kButtonStart, 0));
  EXPECT_TRUE(LogoSkipRequested(kButtonCross | kButtonUp, 0));
  EXPECT_TRUE(LogoSkipRequested(0, 3));
  EXPECT_FALSE(LogoSkipRequested(kButtonCircle | kButtonSelect, 0));
  EXPECT_FALSE(LogoSkipRequested(0, 1));  // pressed, not yet released
  EXPECT_FALSE(LogoSkipRequested(0, 2));
}

// Frames from the set-up to the end of the fade out, with a skip asked for
// on the frames `skip_on` says.
struct FadeRun {
  int frames = 0;
  std::vector<int> phases;  // the phase after each frame
  float alpha_at_hold = -1;
};
template <class SkipOn>
FadeRun RunFade(bool allowed, float hold, SkipOn skip_on) {
  LogoFade f;
  f.visible = true;
  f.skip_allowed = allowed;
  f.hold = hold;
  FadeRun run;
  while (f.phase != 7 && run.frames < 1000) {
    StepLogoFade(&f, 1.0f, 60.0f, skip_on(run.frames));
    ++run.frames;
    run.phases.push_back(f.phase);
    if (f.phase == 5 && run.alpha_at_hold < 0) run.alpha_at_hold = f.alpha;
  }
  EXPECT_FALSE(f.visible);
  EXPECT_EQ(f.alpha, 0.0f);
  return run;
}

TEST(LogoFadeTest, FadesInHoldsAndFadesOutUnlessAnAllowedSkipCutsAPhaseShort) {
  const auto never = [](int) { return false; };
  const auto always = [](int) { return true; };
  // 1 set-up frame, 0.3 s in, the hold, 0.3 s out.
  const FadeRun full = RunFade(true, 30.0f, never);
  EXPECT_EQ(full.frames, 1 + 18 + 30 + 18);
  EXPECT_EQ(full.alpha_at_hold, 1.0f);
  EXPECT_EQ(RunFade(false, 30.0f, always).frames, full.frames);  // not allowed: ignored
  // Allowed: each asked-for skip ends the phase it falls in.
  EXPECT_EQ(RunFade(true, 30.0f, always).phases, (std::vector<int>{4, 5, 6, 7}));
  const FadeRun hold_cut = RunFade(true, 30.0f, [](int frame) { return frame == 25; });
  EXPECT_EQ(hold_cut.frames, 1 + 18 + 7 + 18);
  EXPECT_EQ(hold_cut.alpha_at_hold, 1.0f);
  const FadeRun in_cut = RunFade(true, 30.0f, [](int frame) { return frame == 3; });
  EXPECT_EQ(in_cut.frames, 1 + 3 + 30 + 18);
  EXPECT_EQ(in_cut.alpha_at_hold, 1.0f);  // a cut fade in shows the picture whole
}

}  // namespace
