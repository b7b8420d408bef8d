// The cast base and the containers: defaults, the capsule and sweep box that
// follow the position, push shares, colour fades and the CCasts array.
#include <gtest/gtest.h>

#include <cmath>

#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "stage/cast.h"

namespace {

// Compares x, y and z only, so w, or the alpha of a colour, goes unchecked. A failure is reported
// at these lines and not at the caller, so the text in what is the only sign of which check broke.
void ExpectVec(const Vec4& v, float x, float y, float z, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST(CastBase, InitGivesTheDefaultsAndSetPositionPlacesTheCapsule) {
  CCast c;
  c.SetKind(7);
  // Bit 4 is not among the defaults checked below. Setting it first proves that Init assigns the
  // whole set of bits instead of adding to what was there.
  c.SetStateBit(4);
  c.Init();
  EXPECT_EQ(c.GetKind(), 0);
  EXPECT_EQ(c.GetShapeKind(), 1);
  EXPECT_EQ(c.GetId(), -1);
  EXPECT_FLOAT_EQ(c.GetBodyHeight(), 160.0f);
  EXPECT_FLOAT_EQ(c.GetBodyRadius(), 50.0f);
  EXPECT_FLOAT_EQ(c.GetPushStrength(), 50.0f);
  EXPECT_FLOAT_EQ(c.GetPushWeight(), 55.0f);
  EXPECT_FLOAT_EQ(c.GetUnitFactor(), 1.0f);
  EXPECT_TRUE(c.GetSubframeMotion());
  for (int bit = 0; bit < 16; ++bit) {
    const bool set = bit == 0 || bit == 1 || bit == 2 || bit == 3 || bit == 5 || bit == 9 || bit == 10 || bit == 11;
    EXPECT_EQ(c.TestStateBit(bit), set) << "bit " << bit;
  }
  ExpectVec(c.GetCurrentColor(), 1, 1, 1, "white");

  // The 2 turns the default radius 50 into 100 and the default height 160 into 320. The capsule
  // ends of a cast standing at y 20 are then 20 + 100 = 120 and 20 + 320 - 100 = 240.
  c.SetScale(Vec4(1, 2, 1, 1));
  Vec4 p(10, 20, 30, 1);
  c.SetPosition(p);
  EXPECT_EQ(p.w, 0.0f) << "the caller's vector loses its w too";
  ExpectVec(*c.GetPendingPosition(), 10, 20, 30, "pending follows");
  ExpectVec(*c.GetCapsuleBottom(), 10, 20 + 100, 30, "bottom = position + scaled radius");
  ExpectVec(*c.GetCapsuleTop(), 10, 20 + 320 - 100, 30, "top = position + scaled height - scaled radius");
  EXPECT_FLOAT_EQ(c.GetScaledBodyRadius(), 100.0f);

  c.Translate(Vec4(1, 2, 3, 9));
  ExpectVec(*c.GetPosition(), 10, 20, 30, "translate moves only the pending position");
  ExpectVec(*c.GetPendingPosition(), 11, 22, 33, "pending");
  ExpectVec(*c.GetCapsuleTop(), 11, 242, 33, "the capsule moves with it");
  c.CommitPendingPosition();
  ExpectVec(*c.GetPosition(), 11, 22, 33, "committed");

  Vec4 point(0, 0, 10, 0), dir(0, 0, 1, 0);
  // A quarter turn about y takes local +z to world +x. The point (0, 0, 10) becomes (10, 0, 0) and
  // then gains the position (11, 22, 33), giving x 21 and z 33. The direction is turned but not
  // moved. Half of pi is not exact in a float, hence the tolerances.
  c.SetRotation(Vec4(0, 3.14159265f / 2, 0, 1));
  c.LocalToWorld(&point, &dir);
  EXPECT_NEAR(point.x, 21, 1e-4);
  EXPECT_NEAR(point.z, 33, 1e-4);
  EXPECT_NEAR(dir.x, 1, 1e-6);
}

TEST(CastBase, SweepBoxCoversTheMoveWidenedByTheExtent) {
  CCast c;
  c.SetShapeKind(0);
  c.SetPosition(Vec4(100, 0, 200, 0));
  c.StoreHome();
  c.UpdateSweepBox();
  // Not moved: a square of side 3 r around the pending position.
  ExpectVec(*c.GetSweepBoxMin(), 25, 0, 125, "min");
  EXPECT_FLOAT_EQ(c.GetSweepBoxMax()->x, 175);
  EXPECT_FLOAT_EQ(c.GetSweepBoxMax()->z, 275);

  // The pending position is now (60, 500) in x and z, while the move began at (100, 200). The box
  // spans both points and adds 75, which is 1.5 times the radius 50, on each side. No
  // UpdateSweepBox call is needed, because Translate refreshes the box itself.
  c.Translate(Vec4(-40, 0, 300, 0));
  EXPECT_FLOAT_EQ(c.GetSweepBoxMin()->x, 60 - 75);
  EXPECT_FLOAT_EQ(c.GetSweepBoxMax()->x, 100 + 75);
  EXPECT_FLOAT_EQ(c.GetSweepBoxMin()->z, 200 - 75);
  EXPECT_FLOAT_EQ(c.GetSweepBoxMax()->z, 500 + 75);

  // A box-shaped cast takes the larger horizontal half-extent.
  c.SetShapeKind(3);
  // The larger of 10 and 30 counts; the 99 is vertical and must not widen the box.
  c.SetBoxHalfExtents(Vec4(10, 99, 30, 0));
  c.CommitPendingPosition();
  c.StoreHome();
  // Commit and StoreHome have brought both ends of the move together, and a move of zero is enough
  // to rebuild the box. Its width is therefore only the widening, 2 * 1.5 * 30 = 90.
  c.Translate(Vec4(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(c.GetSweepBoxMax()->x - c.GetSweepBoxMin()->x, 90);
}

TEST(CastBase, PushShareFollowsStrengthWeightAndRigidity) {
  // The strength belongs to the cast that asks and the weight to the other one. The share is s /
  // (s + w), for example 50 / 105, and a rigid cast on either side makes it 1. When the sum is
  // nearly zero, as for 5 and -5, the divisor is 100 instead.
  struct Case {
    float strength, weight;
    bool rigidA, rigidB;
    float share;
  } cases[] = {
      {50, 55, false, false, 50.0f / 105.0f},
      {50, 55, true, false, 1.0f},
      {50, 55, false, true, 1.0f},
      {0, 0, false, false, 0.0f},  // |t| <= 1e-7: s / 100
      {5, -5, false, false, 0.05f},
  };
  for (const Case& k : cases) {
    CCast a, b;
    a.SetPushStrength(k.strength);
    b.SetPushWeight(k.weight);
    if (k.rigidA) a.SetStateBit(kCastRigid);
    if (k.rigidB) b.SetStateBit(kCastRigid);
    EXPECT_FLOAT_EQ(a.GetPushShare(b), k.share) << k.strength << " " << k.weight;
  }
}

TEST(CastBase, PushAwayFromASharedSpotUsesAFixedDiagonal) {
  CCast c;
  c.SetPosition(Vec4(5, 0, 5, 0));
  // The points differ by 7 in height but not in x or z, and that already counts as the same spot.
  // The true result reports that the fallback direction was used.
  EXPECT_TRUE(c.PushAwayFromPoint(Vec4(5, 7, 5, 0), 2.0f, false)) << "degenerate";
  // Split evenly over x and z, a push of length 2 moves each axis by about 1.414.
  const float d = 2.0f / std::sqrt(2.0f);
  ExpectVec(*c.GetPendingPosition(), 5 + d, 0, 5 + d, "along (1, 0, 1)");
  CCast e;
  e.SetPosition(Vec4(0, 0, 0, 0));
  EXPECT_TRUE(e.PushAwayFromPoint(Vec4(0, 0, 0, 0), 2.0f, true));
  ExpectVec(*e.GetPendingPosition(), -d, 0, -d, "flag: along (-1, 0, -1)");
  // The point lies 5 behind on z, so a real direction exists: the push of 1 goes along +z and the
  // result is false.
  EXPECT_FALSE(e.PushAwayFromPoint(Vec4(-d, 0, -d - 5, 0), 1.0f, false));
  ExpectVec(*e.GetPendingPosition(), -d, 0, -d + 1, "away from the point");
}

TEST(CastBase, ColourFadesRunToTheirTargetAndZeroFramesSetAtOnce) {
  SetFrameStep(1.0f);
  CCast c;
  c.StartColorFade(ColorRGBA(0.5f, 0, 1, 1), 0);
  ExpectVec(c.GetCurrentColor(), 0.5f, 0, 1, "0 frames: at once");
  EXPECT_TRUE(c.TestStateBit(kCastFadingTo));

  // The change per frame is (target - white) / 4, which is -0.125 for red, -0.25 for green and 0
  // for blue. One frame therefore gives 0.875, 0.75 and 1.
  c.StartColorFade(ColorRGBA(0.5f, 0, 1, 1), 4);
  ExpectVec(c.GetCurrentColor(), 1, 1, 1, "a fade starts from white");
  c.UpdateColorFade(1);
  ExpectVec(c.GetCurrentColor(), 0.875f, 0.75f, 1, "a quarter of the way");
  // This adds 15 frames where only 3 were left, so an unclamped fade would run far past the
  // target.
  for (int i = 0; i < 10; ++i) c.UpdateColorFade(1.5f);
  ExpectVec(c.GetCurrentColor(), 0.5f, 0, 1, "clamped at the target");

  c.StartColorFadeBack(ColorRGBA(1, 1, 1, 1), 2);
  EXPECT_TRUE(c.TestStateBit(kCastFadingBack));
  EXPECT_FALSE(c.TestStateBit(kCastFadingTo));
  ExpectVec(c.GetCurrentColor(), 0.5f, 0, 1, "fading back starts where it is");
  c.UpdateColorFade(1);
  ExpectVec(c.GetCurrentColor(), 0.75f, 0.5f, 1, "half way back");
  c.UpdateColorFade(5);
  ExpectVec(c.GetCurrentColor(), 1, 1, 1, "not above the target");

  // Zero frames back: the colour is taken at once instead of never.
  c.StartColorFade(ColorRGBA(0, 0, 0, 1), 0);
  c.StartColorFadeBack(ColorRGBA(0.25f, 0.5f, 0.75f, 1), 0);
  ExpectVec(c.GetCurrentColor(), 0.25f, 0.5f, 0.75f, "fade back of 0 frames");

  // StartColorFade still resets the colour to white here, but the update leaves it alone. An
  // active cast would stand at 0.5 after one of the two frames.
  c.ClearStateBit(kCastActive);
  c.StartColorFade(ColorRGBA(0, 0, 0, 1), 2);
  c.UpdateColorFade(1);
  ExpectVec(c.GetCurrentColor(), 1, 1, 1, "an inactive cast does not fade");
  c.ResetColor();
  EXPECT_FALSE(c.TestStateBit(kCastFadingTo) || c.TestStateBit(kCastFadingBack));
}

TEST(CastBase, ModelSlotsAnswerNullOutsideTheirRange) {
  // The static runs the set-up once, and HeapReady skips it when another test in the same process
  // has already brought the heap up.
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  ASSERT_TRUE(memory);
  CCast c;
  EXPECT_EQ(c.GetModel(0, -1), nullptr) << "no slots";
  EXPECT_EQ(c.GetModelVariantCount(0), 0);
  const std::int32_t variants[] = {2, 0, -3};
  EXPECT_EQ(c.ModelBufferSize(3, variants) % 16, 0u);
  ASSERT_TRUE(c.CreateModelSlots(3, nullptr, 0, variants));
  // Variant -1 asks for the slot's current variant, which is 0 on fresh slots.
  EXPECT_NE(c.GetModel(0, -1), nullptr) << "the current variant";
  EXPECT_EQ(c.GetModel(0, -1), c.GetModel(0, 0));
  EXPECT_NE(c.GetModel(0, 1), nullptr);
  EXPECT_EQ(c.GetModel(0, 2), nullptr) << "variant == count";
  EXPECT_EQ(c.GetModel(1, -1), nullptr) << "an empty slot";
  EXPECT_EQ(c.GetModelVariantCount(2), 0) << "a negative count is 0";
  EXPECT_EQ(c.GetModel(3, -1), nullptr) << "slot == count";
  EXPECT_TRUE(c.IsMotionEnding(0, 0, 0)) << "a model with no motion";
  Mat44 m;
  c.GetModelNodeMatrix(m, 0, 0);
  EXPECT_EQ(m(0, 0), 1.0f) << "no loaded model: the identity";
  c.ReleaseModels();
  EXPECT_EQ(c.GetModelSlotCount(), 0);
}

// A cast that counts its updates.
class Counter : public CCast {
 public:
  // Adding the step instead of 1 lets the total tell which passes reached a cast: 3 means both the
  // pass of 2 and the pass of 1, while 2 means only the first.
  void Update(float step) override { updated += step; }
  float updated = 0;
};

TEST(CastContainer, AddFindsTheFirstHoleAndUpdatesStopAtTheLiveCount) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  ASSERT_TRUE(memory);
  CCasts casts;
  ASSERT_TRUE(casts.Init(4));
  EXPECT_EQ(casts.BufferSize(5), 32);
  Counter a, b, c, d;
  EXPECT_EQ(casts.Add(&a), 0);
  EXPECT_EQ(casts.Add(&b), 1);
  EXPECT_EQ(casts.Add(nullptr), -1);
  EXPECT_EQ(b.GetId(), 1);
  casts.RemoveAt(0);
  EXPECT_EQ(a.GetId(), -1);
  EXPECT_EQ(casts.Add(&c), 0) << "the first hole";
  EXPECT_FALSE(casts.AddAt(&d, 1)) << "AddAt fills only an empty entry";
  EXPECT_TRUE(casts.AddAt(&d, 3));
  // Entry 2 is the only one left, with c at 0, b at 1 and d at 3. The cast a may come back because
  // RemoveAt reset its id to -1.
  EXPECT_EQ(casts.Add(&a), 2);
  EXPECT_EQ(casts.Add(&a), -1) << "full";
  EXPECT_EQ(casts.GetLiveCount(), 4);
  casts.Update(2.0f);
  EXPECT_EQ(a.updated + b.updated + c.updated + d.updated, 8.0f);

  // Emptied entries are skipped; the walk ends with the last live cast.
  casts.RemoveAt(3);
  casts.RemoveAt(2);
  casts.Update(1.0f);
  EXPECT_EQ(d.updated, 2.0f);
  EXPECT_EQ(c.updated, 3.0f);
  casts.Clear();
  EXPECT_EQ(casts.GetLiveCount(), 0);
  EXPECT_EQ(b.GetId(), -1);
}

}  // namespace
