#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_modifiers.h"

namespace {

using namespace fx_kind_a;

void SetByte(fx_tools::Record& r, std::uint32_t at, std::uint8_t v) {
  std::uint32_t& w = r.words[at & ~3u];
  const std::uint32_t shift = 8 * (at & 3u);
  w = (w & ~(0xFFu << shift)) | std::uint32_t(v) << shift;
}

fx_tools::Record Modifier(std::uint32_t type) {
  fx_tools::Record m;
  m.type = type;
  SetByte(m, type == 9 || type == 13 ? 56 : type == 15 ? 73 : 57, 1);
  return m;
}

// A group whose elements start at `start` and move with `velocity` (by
// default translate mode 9: the first update holds the start), carrying one
// modifier.
fx_tools::Record Group(const fx_tools::Record& modifier, FxVec3 start = {0, 0, 0}, FxVec3 velocity = {0, 0, 0},
                       std::uint32_t translate_mode = 9) {
  fx_tools::Record r;
  r.words[kOrientation] = 1;
  r.words[kTranslateMode] = translate_mode;
  FxSetVec3(r, kTranslate, start.x, start.y, start.z);
  FxSetVec3(r, kTranslate + 24, velocity.x, velocity.y, velocity.z);
  r.children = {modifier};
  return r;
}

FxFakeCore Core(const fx_tools::Record& r) {
  std::vector<std::uint8_t> blob;
  EXPECT_TRUE(FxFakeBlob(&blob, r));
  FxFakeCore core;
  EXPECT_TRUE(core.Create(blob));
  return core;
}

TEST(FxGravity, TimeSquaredAndSteppedModes) {
  fx_tools::Record g = Modifier(9);
  FxSetFloat(g, 84, 2.0f);
  FxSetVec3(g, 108, 0, -3, 0);  // normalised at birth
  FxFakeCore core = Core(Group(g));
  core.Birth(0);
  FxElementContext c{};
  for (int i = 0; i < 5; ++i) c = core.Update(0, 0.1f);
  EXPECT_NEAR(c.element_position[1], -2.0f * 0.5f * 0.5f, 1e-5f) << "(0, -2 t^2, 0), not -t^2";
  EXPECT_EQ(c.element_position[0], 0.0f);

  SetByte(g, 57, 1);  // stepped: the speed grows by m t, the distance by the speed
  FxFakeCore stepped = Core(Group(g));
  stepped.Birth(0);
  EXPECT_NEAR(stepped.Update(0, 0.5f).element_position[1], -1.0f, 1e-6f);
  EXPECT_NEAR(stepped.Update(0, 0.5f).element_position[1], -3.0f, 1e-6f);
  EXPECT_NEAR(stepped.Update(0, 0.0f).element_position[1], -3.0f, 1e-6f) << "a stopped frame does not advance";
}

TEST(FxHoming, SlidesOntoTheTargetInsideItsWindow) {
  fx_tools::Record h = Modifier(15);
  FxSetFloat(h, 124, 0.2f);
  FxSetFloat(h, 128, 0.6f);
  FxSetVec3(h, 168, 10, 0, 0);
  FxFakeCore core = Core(Group(h, {0, 4, 0}));
  core.Birth(0);
  // Share of the way at ages 0.1-0.8: nothing before the start, half at 0.4, all from 0.6.
  const float want[] = {0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 8; ++i) {
    const FxElementContext c = core.Update(0, 0.1f);
    EXPECT_NEAR(c.element_position[0], 10.0f * want[i], 1e-4f) << "age " << (i + 1) * 0.1f;
    EXPECT_NEAR(c.element_position[1], 4.0f * (1.0f - want[i]), 1e-4f);
  }
  // A window whose start equals its end reaches the target at its start.
  FxSetFloat(h, 128, 0.2f);
  FxFakeCore instant = Core(Group(h));
  instant.Birth(0);
  instant.Update(0, 0.1f);
  EXPECT_NEAR(instant.Update(0, 0.1f).element_position[0], 10.0f, 1e-5f);
  // Target mode 2 without a host point homes on the instance position.
  h.words[180] = 2;
  FxSetVec3(h, 168, 0, 0, 0);
  FxFakeCore host = Core(Group(h));
  host.frame().instance_position[2] = 7.0f;
  host.Birth(0);
  host.Update(0, 0.1f);
  EXPECT_NEAR(host.Update(0, 0.1f).element_position[2], 7.0f, 1e-5f);
  host.frame().has_point = 1;
  host.frame().point[2] = -3.0f;
  EXPECT_NEAR(host.Update(0, 0.1f).element_position[2], -3.0f, 1e-5f);
}

TEST(FxCollision, PlaneMirrorsTheCrossingAndTheVelocity) {
  fx_tools::Record plane = Modifier(14);
  plane.words[88] = 2;  // base axis y
  FxSetVec3(plane, 140, 0, 0, 0);
  FxFakeCore core = Core(Group(plane, {0, 1, 0}, {0, -12, 0}));
  core.Birth(0);
  EXPECT_EQ(core.Update(0, 0.1f).element_position[1], 1.0f);
  const FxElementContext c = core.Update(0, 0.1f);  // to y = -0.2 and back
  EXPECT_NEAR(c.element_position[1], 0.2f, 1e-5f);
  EXPECT_NEAR(core.StreamFloat(0, 12 + 4), 0.0f, 1e-5f) << "bounce 0 removes the normal velocity";

  // An element whose previous position is the origin collides as well.
  FxSetVec3(plane, 116, 0, 0.5f, 0);
  FxSetVec3(plane, 140, 1, 1, 1);
  FxFakeCore origin = Core(Group(plane, {0, 0, 0}, {0, 10, 0}));
  origin.Birth(0);
  EXPECT_EQ(origin.Update(0, 0.1f).element_position[1], 0.0f);
  EXPECT_NEAR(origin.Update(0, 0.1f).element_position[1], 0.0f, 1e-5f) << "from 0 to 1, mirrored at 0.5";
  EXPECT_NEAR(origin.StreamFloat(0, 12 + 4), -10.0f, 1e-4f) << "bounce 1 mirrors the velocity";
}

TEST(FxCollision, SphereAndBox) {
  fx_tools::Record sphere = Modifier(14);
  sphere.words[84] = 1;
  FxSetVec3(sphere, 104, 1, 1, 1);
  FxSetVec3(sphere, 140, 1, 1, 1);
  // A point element crossing the surface from outside: only the velocity answers.
  FxFakeCore core = Core(Group(sphere, {0, 2, 0}, {0, -15, 0}));
  core.Birth(0);
  core.Update(0, 0.1f);
  EXPECT_NEAR(core.Update(0, 0.1f).element_position[1], 0.5f, 1e-5f);
  EXPECT_NEAR(core.StreamFloat(0, 12 + 4), 15.0f, 1e-4f);

  // A box hit head-on puts the element back on the face it crossed.
  fx_tools::Record box = Modifier(14);
  box.words[84] = 2;
  FxSetVec3(box, 104, 1, 1, 1);
  FxFakeCore b = Core(Group(box, {3, 0, 0}, {-25, 0, 0}));
  b.Birth(0);
  b.Update(0, 0.1f);
  EXPECT_NEAR(b.Update(0, 0.1f).element_position[0], 1.0f, 1e-5f);
}

TEST(FxForceField, ZeroElementScaleLeavesTheForceUndivided) {
  fx_tools::Record f = Modifier(10);
  SetByte(f, 59, 1);  // divide by the element scale x, which is 0 without a scale channel
  FxSetFloat(f, 188, 2.0f);
  FxSetVec3(f, 112, 1, 0, 0);
  FxFakeCore core = Core(Group(f));
  core.Birth(0);
  const FxElementContext c = core.Update(0, 0.5f);
  EXPECT_TRUE(std::isfinite(c.element_position[0]));
  EXPECT_NEAR(c.element_position[0], 0.5f, 1e-6f) << "velocity 2 x 0.5, moved 0.5 x 1 in the same frame";
}

TEST(FxModifiers, AttractorDampingAndVortexMoveAsDefined) {
  // Attractor with constant strength -2 (towards the point), direct motion.
  fx_tools::Record a = Modifier(12);
  FxSetFloat(a, 84, -2.0f);
  FxSetVec3(a, 136, 10, 0, 0);
  FxFakeCore attract = Core(Group(a));
  attract.Birth(0);
  EXPECT_NEAR(attract.Update(0, 0.5f).element_position[0], 1.5f, 1e-5f) << "strength -3 after 0.5 s, times 0.5";

  // Damping with share 1 cancels the translate velocity entirely.
  fx_tools::Record d = Modifier(13);
  FxSetFloat(d, 80, 1.0f);
  FxFakeCore damp = Core(Group(d, {0, 0, 0}, {4, 0, 0}, 3));
  damp.Birth(0);
  EXPECT_NEAR(damp.Update(0, 0.25f).element_position[0], 0.0f, 1e-5f);
  EXPECT_NEAR(damp.Update(0, 0.25f).element_position[0], 0.0f, 1e-5f);

  // Vortex about y through the origin: the element keeps its distance from the axis.
  fx_tools::Record v = Modifier(11);
  FxSetVec3(v, 104, 0, 1, 0);
  FxSetFloat(v, 160, 3.14159265f);
  FxFakeCore vortex = Core(Group(v, {2, 0, 0}));
  vortex.Birth(0);
  const FxElementContext c = vortex.Update(0, 0.5f);
  EXPECT_NEAR(std::hypot(c.element_position[0], c.element_position[2]), 2.0f, 1e-4f);
  EXPECT_NEAR(c.element_position[0], 0.0f, 1e-4f) << "a quarter turn";
}

TEST(FxModifiers, DisabledModelChildKeepsItsModelListEntry) {
  fx_tools::Record group;
  group.words[kOrientation] = 1;
  fx_tools::Record off = Modifier(15);
  SetByte(off, 73, 0);
  off.words[100] = 4;
  fx_tools::Record on = Modifier(15);
  on.words[100] = 4;
  group.children = {off, on};
  FxFakeCore core = Core(group);
  core.model_list = {nullptr, nullptr};
  const FxBirthContext c = core.Birth(0);
  EXPECT_EQ(c.model_index, 2u) << "each shape-4 child, enabled or not, took its own entry";
}

}  // namespace
