/*
 * Checks how an element takes over its parent's translate, scale and rotation: followed live,
 * frozen at birth or ignored. Each test builds a one-record core, sets the parent, calls Birth,
 * changes the parent and then calls Update, so a frozen part shows the old value and a live part
 * the new one. The parent basis is a separate input that the tests fill through FxParentBasis,
 * because changing the rotation or scale alone does not refresh it. The mode test also runs Apply
 * after Update, which must see the same parent and basis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_record.h"

namespace {

using namespace fx_kind_a;

enum Part { L, F, I };  // live, frozen at birth, ignored

void ExpectVec(const float* got, const float* want, int n, const char* what) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " [" << i << "]";
}

TEST(FxParentLink, EveryModeFreezesFollowsOrIgnoresAsItsTableSays) {
  const struct {
    std::uint32_t mode;
    Part t, s, r;
  } modes[] = {
      {0, L, L, L},  {1, L, L, F},  {2, L, L, I},  {3, L, F, L},  {4, L, F, F},  {5, L, F, I},
      {6, L, I, L},  {7, L, I, F},  {8, L, I, I},  {9, F, L, L},  {10, F, L, F}, {11, F, L, I},
      {12, F, F, L}, {13, F, F, F}, {14, F, F, I}, {15, F, I, L}, {16, F, I, F}, {17, F, I, I},
  };
  const float s45 = std::sqrt(0.5f);
  const float t0[3] = {1, 2, 3}, q0[4] = {0, 0, s45, s45}, s0[3] = {2, 2, 2};
  // The turn changes from a quarter about z to a quarter about x, and the new scale differs per
  // axis, so mixed-up axes or parts cannot pass.
  const float t1[3] = {5, 5, 5}, q1[4] = {s45, 0, 0, s45}, s1[3] = {3, 4, 5};
  const float instance[3] = {1.5f, 1.5f, 1.5f}, zero[4] = {0, 0, 0, 0};
  for (const auto& m : modes) {
    SCOPED_TRACE("mode " + std::to_string(m.mode));
    fx_tools::Record r;
    r.words[kOrientation] = 1;
    r.words[kParentLinkMode] = m.mode;
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(FxFakeBlob(&blob, r));
    FxFakeCore core;
    ASSERT_TRUE(core.Create(blob));
    core.frame().instance_scale = 1.5f;
    std::memcpy(core.parent_translate, t0, 12);
    std::memcpy(core.parent_rotation, q0, 16);
    std::memcpy(core.parent_scale, s0, 12);
    core.Birth(0);
    // The parent moves, turns and grows after the birth.
    std::memcpy(core.parent_translate, t1, 12);
    std::memcpy(core.parent_rotation, q1, 16);
    std::memcpy(core.parent_scale, s1, 12);
    FxParentBasis(core.parent_basis, q1, s1);
    // Copied before the update, so the expected value does not depend on what the update does to
    // the core's basis.
    const float live_basis[9] = {core.parent_basis[0], core.parent_basis[1], core.parent_basis[2],
                                 core.parent_basis[3], core.parent_basis[4], core.parent_basis[5],
                                 core.parent_basis[6], core.parent_basis[7], core.parent_basis[8]};
    const FxElementContext c = core.Update(0, 0.1f);
    const float* want_t = m.t == F ? t0 : t1;
    // An ignored scale falls back to the instance scale of 1.5, and an ignored rotation to the
    // all-zero quaternion.
    const float* want_s = m.s == F ? s0 : m.s == I ? instance : s1;
    const float* want_q = m.r == F ? q0 : m.r == I ? zero : q1;
    ExpectVec(c.parent_translate, want_t, 3, "translate");
    ExpectVec(c.parent_scale, want_s, 3, "scale");
    ExpectVec(c.parent_rotation, want_q, 4, "rotation");
    float want_basis[9];
    // Only a frozen scale or rotation gives the element a basis of its own. Mode 8 ignores both
    // and still expects the live basis, turn and scale included.
    if (m.s != F && m.r != F) {
      std::memcpy(want_basis, live_basis, sizeof want_basis);  // no basis block: the live basis
    } else if (m.r == I) {
      // Reached only with a frozen scale, as in mode 5, so the diagonal holds the birth scale 2,
      // 2, 2.
      const float diag[9] = {want_s[0], 0, 0, 0, want_s[1], 0, 0, 0, want_s[2]};
      std::memcpy(want_basis, diag, sizeof diag);
    } else {
      // Frozen and current parts may mix: mode 1 combines the birth rotation with the live scale,
      // mode 7 the birth rotation with the instance scale.
      FxParentBasis(want_basis, want_q, want_s);
    }
    ExpectVec(c.parent_basis, want_basis, 9, "basis");
    // The apply program sees the same parent and the basis the update left.
    const FxApplyContext a = core.Apply(0);
    ExpectVec(a.parent_translate, want_t, 3, "apply translate");
    ExpectVec(a.parent_scale, want_s, 3, "apply scale");
    ExpectVec(a.parent_rotation, want_q, 4, "apply rotation");
    ExpectVec(a.parent_basis, want_basis, 9, "apply basis");
  }
}

TEST(FxParentLink, FrozenTranslateStillTurnsWithTheLiveBasis) {
  // Mode 9: world = local x live basis + frozen translate.
  fx_tools::Record r;
  r.words[kOrientation] = 1;
  r.words[kParentLinkMode] = 9;
  r.words[kTranslateMode] = 2;
  FxSetVec3(r, kTranslate, 1, 0, 0);
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(FxFakeBlob(&blob, r));
  FxFakeCore core;
  ASSERT_TRUE(core.Create(blob));
  core.parent_translate[0] = 10;
  core.Birth(0);
  // Moved after the birth: a translate that followed the parent would put x at 50 instead of 10.
  core.parent_translate[0] = 50;
  const float s45 = std::sqrt(0.5f);
  const float quarter_z[4] = {0, 0, s45, s45};
  const float two[3] = {2, 2, 2};
  FxParentBasis(core.parent_basis, quarter_z, two);
  const FxElementContext c = core.Update(0, 0.1f);
  EXPECT_NEAR(c.element_position[0], 10.0f, 1e-5f);
  EXPECT_NEAR(c.element_position[1], -2.0f, 1e-5f) << "x turned a quarter about z and doubled";
}

TEST(FxParentLink, ZeroQuaternionIsTheIdentity) {
  float m[9];
  const float zero[4] = {0, 0, 0, 0}, unit[4] = {0, 0, 0, 1}, one[3] = {1, 1, 1};
  // An ignored parent rotation is handed on as this zero quaternion, so it has to give a usable
  // basis. Dividing by its length would fill the matrix with NaN.
  FxParentBasis(m, zero, one);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ExpectVec(m, identity, 9, "zero");
  FxParentBasis(m, unit, one);
  ExpectVec(m, identity, 9, "unit");
}

}  // namespace
