// The shape-pair tests and the cast-level hit and contact tests built on
// them, with hit-part tables written by the tools' writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/hit_part_writer.h"
#include "stage/attack.h"
#include "stage/hit_test.h"
#include "stage/stage_fixture.h"
#include "support/log_capture.h"

namespace {

// Checks hit and contact tests from the bottom up. Bare volumes go through the shape-pair
// functions first, which return an overlap depth and write a contact point. Then attack objects
// meet fake bodies through CastShapeTest, whose result carries one bit for each hit part, with the
// parts' volumes coming either from the body's own shape or from a table of bytes. Such tables are
// validated before a body uses them, and damaged or overgrown ones must be refused. The last test
// lets two bodies overlap and reads how far each is pushed.
constexpr float kPi = 3.14159265f;

HitVolume Sphere(float x, float y, float z, float r) {
  HitVolume v;
  v.kind = kVolumeSphere;
  v.pointA = Vec4(x, y, z, 0);
  v.radius = r;
  return v;
}

HitVolume Capsule(Vec4 a, Vec4 b, float r) {
  HitVolume v;
  v.kind = kVolumeCapsule;
  v.pointA = a;
  v.pointB = b;
  v.radius = r;
  return v;
}

// A fan standing at the origin, 100 high, facing +z (yaw 0).
HitVolume Fan(float radius, float angle) {
  // Built as a capsule first, which sets the upright axis and the radius; only then is the kind
  // changed. The height repeats the length of that axis, so the two have to be changed together.
  HitVolume v = Capsule(Vec4(0, 0, 0, 0), Vec4(0, 100, 0, 0), radius);
  v.kind = kVolumeFan;
  v.height = 100;
  v.fanAngle = angle;
  return v;
}

const Vec4 kBottom(0, 0, 0, 0), kTop(0, 100, 0, 0);

TEST(ShapePairs, TouchingOverlappingAndMissingForEveryPair) {
  struct Case {
    const char* what;
    // These numbers choose the pair test, and they need not match the kind stored in the volumes:
    // the box row passes 3 with two spheres, and the flat cylinder rows pass 5 with a capsule.
    int first, second;
    HitVolume a, b;
    // For round shapes the depth is the sum of the radii less the distance: spheres 99 apart give
    // 50 + 50 - 99 = 1, and the fan ahead gives 100 + 20 - 90 = 30. A flat end adds no radius of
    // its own, so a sphere of 10 centred 5 past it gives 10 - 5 = 5.
    float depth;  // <= 0: no hit
  } cases[] = {
      {"spheres 99 apart", 0, 0, Sphere(0, 0, 0, 50), Sphere(99, 0, 0, 50), 1},
      {"spheres touching at 100", 0, 0, Sphere(0, 0, 0, 50), Sphere(100, 0, 0, 50), 0},
      {"spheres apart", 0, 0, Sphere(0, 0, 0, 50), Sphere(0, 150, 0, 50), -50},
      {"sphere beside a capsule", 0, 1, Sphere(15, 50, 0, 10), Capsule(kBottom, kTop, 10), 5},
      {"sphere touching a capsule", 0, 1, Sphere(20, 50, 0, 10), Capsule(kBottom, kTop, 10), 0},
      {"sphere past the capsule's end, near its line", 0, 1, Sphere(0, 125, 0, 10), Capsule(kBottom, kTop, 10), 0},
      {"sphere over the capsule's end", 0, 1, Sphere(0, 115, 0, 10), Capsule(kBottom, kTop, 10), 5},
      {"capsule and sphere swapped", 1, 0, Capsule(kBottom, kTop, 10), Sphere(-15, 0, 0, 10), 5},
      {"capsule of no length is a sphere", 0, 1, Sphere(15, 0, 0, 10), Capsule(kBottom, kBottom, 10), 5},
      {"parallel capsules", 1, 1, Capsule(kBottom, kTop, 10), Capsule(Vec4(15, 0, 0, 0), Vec4(15, 100, 0, 0), 10), 5},
      {"crossing capsules", 1, 1, Capsule(kBottom, kTop, 10), Capsule(Vec4(-50, 50, 5, 0), Vec4(50, 50, 5, 0), 10), 15},
      {"capsules apart", 1, 1, Capsule(kBottom, kTop, 10), Capsule(Vec4(25, 0, 0, 0), Vec4(25, 100, 0, 0), 10), -5},
      {"capsules of no length", 1, 1, Capsule(kBottom, kBottom, 10), Capsule(Vec4(0, 15, 0, 0), Vec4(0, 15, 0, 0), 10),
       5},
      {"sphere ahead of a fan", 0, 2, Sphere(0, 50, 90, 20), Fan(100, kPi / 2), 30},
      {"sphere beside a narrow fan", 0, 2, Sphere(90, 50, 0, 20), Fan(100, kPi / 2), 0},
      {"sphere beside a full-circle fan", 0, 2, Sphere(90, 50, 0, 20), Fan(100, 2 * kPi), 30},
      {"fan and sphere swapped", 2, 0, Fan(100, kPi / 2), Sphere(0, 50, 90, 20), 30},
      {"capsule ahead of a fan", 1, 2, Capsule(Vec4(0, 0, 90, 0), Vec4(0, 100, 90, 0), 20), Fan(100, kPi / 2), 30},
      {"capsule beside a fan", 1, 2, Capsule(Vec4(90, 0, 0, 0), Vec4(90, 100, 0, 0), 20), Fan(100, kPi / 2), 0},
      {"two fans never test", 2, 2, Fan(100, kPi), Fan(100, kPi), 0},
      {"box kinds never test", 0, 3, Sphere(0, 0, 0, 50), Sphere(0, 0, 0, 50), 0},
      {"sphere past a flat cylinder's end", 0, 5, Sphere(0, 105, 0, 10), Capsule(kBottom, kTop, 10), 5},
      {"sphere further past a flat end", 0, 5, Sphere(0, 115, 0, 10), Capsule(kBottom, kTop, 10), -5},
  };
  for (Case& k : cases) {
    // Filled with -1 so that a contact the test never wrote can be told from a real one.
    Vec4 contact(-1, -1, -1, -1);
    const float depth = ShapePairTest(k.first, k.second, k.a, k.b, &contact);
    if (k.depth > 0) {
      EXPECT_NEAR(depth, k.depth, 1e-3) << k.what;
      EXPECT_TRUE(std::isfinite(contact.x) && contact.x != -1) << k.what << ": a contact is written";
    } else {
      EXPECT_LE(depth, 0.0f) << k.what;
      // A row with 0 only asks that no hit is reported, which also covers pairs that are never
      // tested. Rows below 0 fix the size of the gap as well.
      if (k.depth < 0) {
        EXPECT_NEAR(depth, k.depth, 1e-3) << k.what;
      }
    }
  }
}

TEST(ShapePairs, ContactPointsLieBetweenTheVolumes) {
  HitVolume a = Sphere(0, 0, 0, 30), b = Sphere(36, 0, 0, 10);
  Vec4 c;
  ASSERT_GT(SphereSphereTest(a, b, &c), 0);
  // The centres are 36 apart and the radii are 30 and 10, so the point lies at 36 * 30 / 40 = 27.
  EXPECT_FLOAT_EQ(c.x, 27) << "at the first sphere's share of the way";
  HitVolume s = Sphere(0, 50, 90, 20), f = Fan(100, kPi / 2);
  ASSERT_GT(SphereFanTest(s, f, &c), 0);
  // The axis point level with the sphere is (0, 50, 0). It moves out by 100 + 20 - 30 = 90 towards
  // the sphere.
  EXPECT_NEAR(c.z, 90, 1e-3) << "the axis point moved out by the radius sum less the depth";
  EXPECT_NEAR(c.y, 50, 1e-3);
}

// An attack object standing where a test puts it.
CAtkObj* MakeAttack(CAtkObj& o, std::int32_t shape, const Vec4& at, float radius) {
  // Init comes first so that one object can be started again with another place and size, as the
  // tests below do. The caller keeps ownership; the returned pointer is only the address of its
  // object.
  o.Init();
  AttackParams p;
  p.shapeKind = shape;
  p.radius = radius;
  p.radiusFactor = radius;
  p.height = 0;
  p.fanAngle = 0;
  p.position = at;
  o.Start(p);
  return &o;
}

TEST(CastHits, EachHitPartSetsItsBitOnceAndBrokenPartsAreSkipped) {
  FakeBody target(kCastEnemy, 3);
  target.SetShapeKind(0);  // a sphere at half the body height
  target.SetPosition(Vec4(0, 0, 0, 0));
  target.shapes = 3;
  CAtkObj o;
  MakeAttack(o, 0, Vec4(0, 60, 0, 0), 10);
  Vec4 contact;
  // Bit 16 + n stands for hit part n, here 0 to 2. The 4 comes along with any hit part and is gone
  // as well when none is hit.
  EXPECT_EQ(CastShapeTest(o, target, &contact), 4 | 1 << 16 | 1 << 17 | 1 << 18);
  EXPECT_EQ(CastShapeTest(target, o, &contact), 4 | 1 << 16 | 1 << 17 | 1 << 18) << "either order";
  target.gauges[1] = 0;
  EXPECT_EQ(CastShapeTest(o, target, &contact), 4 | 1 << 16 | 1 << 18) << "part 1's gauge is spent";
  // A gauge below 0 counts as spent just like one at exactly 0, so no part is left to hit.
  target.gauges[0] = target.gauges[2] = -5;
  EXPECT_EQ(CastShapeTest(o, target, &contact), 0);

  // All gauges are filled again, so the miss that follows can only come from the distance.
  target.gauges.assign(16, 1.0f);
  MakeAttack(o, 0, Vec4(0, 300, 0, 0), 10);
  EXPECT_EQ(CastShapeTest(o, target, &contact), 0) << "out of reach";

  CAtkObj other;
  // Same place and size as the first attack: the two overlap fully, so the 0 comes from their
  // being attacks.
  MakeAttack(other, 0, Vec4(0, 300, 0, 0), 10);
  EXPECT_EQ(CastShapeTest(o, other, &contact), 0) << "two attacks never test";
  target.SetShapeKind(4);
  // With a radius of 500 around the body's own position, distance cannot be the reason for the
  // miss.
  MakeAttack(o, 0, Vec4(0, 0, 0, 0), 500);
  EXPECT_EQ(CastShapeTest(o, target, &contact), 0) << "a box has no own-shape volume";
}

TEST(CastHits, TableShapesFollowTheirConditionsAndBones) {
  tools::HitPartSource guarded;
  guarded.entries = {tools::HitShape(0, {tools::HitGaugeCondition(3, 1), tools::HitRadius(30)})};
  tools::HitPartSource boned;
  boned.entries = {tools::HitShape(0, {tools::HitPoint("head"), tools::HitRadius(30)})};
  const Bytes bytes = tools::WriteHitPartTable({guarded, boned});
  const HitPartTable table{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
  ASSERT_TRUE(ValidateHitPartTable(table));
  EXPECT_EQ(HitPartCount(&table), 2);
  EXPECT_EQ(HitShapeCount(&table, 0), 1);
  EXPECT_EQ(HitShapeKind(&table, 1, 0), 0);
  // Part 1 has a single shape, so index 1 is one past its end and answers -1.
  EXPECT_EQ(HitShapeKind(&table, 1, 1), -1);

  FakeBody target(kCastEnemy);
  target.table = &table;
  CAtkObj o;
  MakeAttack(o, 0, Vec4(0, 0, 0, 0), 10);
  Vec4 contact;
  // Only bit 16 is set: part 0 passes its condition, while part 1 hangs on the bone "head", which
  // this body does not have.
  EXPECT_EQ(CastShapeTest(o, target, &contact), 4 | 1 << 16) << "the bone of part 1 is missing: no volume";
  // The condition names its gauge by index, apart from the part it guards: part 0's own gauge is
  // still full, yet emptying gauge 3 switches its shape off.
  target.gauges[3] = 0;
  EXPECT_EQ(CastShapeTest(o, target, &contact), 0) << "part 0's condition needs gauge 3 above 0";
}

TEST(CastHits, BadHitPartTablesAreRefused) {
  tools::HitPartSource part;
  part.entries = {tools::HitShape(1, {tools::HitPoint("hips", {tools::HitOffset(1, 2, 3)}), tools::HitRadius(30)})};
  const Bytes good = tools::WriteHitPartTable({part});
  ASSERT_TRUE(ValidateHitPartTable({good.data(), static_cast<std::uint32_t>(good.size())}));

  // Each call changes one word in a fresh copy of the good table, so a case holds just one fault.
  auto poke = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    PokeU32(b, at, v);
    return b;
  };
  const std::size_t part0 = 8;               // after the count and one offset
  // The part starts at 8 and takes 20 words, 80 bytes, so the shape record starts at 88. The
  // part's last two words, at 72 and 76 from its start, are the entry count and the entry offset
  // that the cases below overwrite.
  const std::size_t shape = part0 + 4 * 20;  // after the part's 19 words and one entry offset
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the header", Bytes(good.begin(), good.begin() + 3)},
      {"cut in the data", Bytes(good.begin(), good.end() - 8)},
      {"part count beyond the size", poke(0, 1000)},
      {"part offset beyond the size", poke(4, 0x7ffffff0)},
      {"entry count beyond the size", poke(part0 + 72, 500)},
      {"entry offset beyond the size", poke(part0 + 76, 0x10000)},
      {"sub-record count beyond the size", poke(shape + 8, 99)},
      {"data offset beyond the size", poke(shape + 12, 0xfffffff0)},
  };
  for (const Case& k : cases) {
    LogCapture log;
    EXPECT_FALSE(ValidateHitPartTable({k.bytes.data(), static_cast<std::uint32_t>(k.bytes.size())})) << k.what;
    // A refusal has to be logged too, not just returned.
    EXPECT_GE(log.Count(LogLevel::Error), 1) << k.what;
  }
  // A bone name without its terminator inside the table.
  Bytes b = good;
  while (!b.empty() && b.back() == 0) b.pop_back();
  const std::string name = "hips";
  const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
  ASSERT_NE(at, b.end());
  // The table now ends right behind the last letter of the name, so reading on for the terminator
  // would leave the buffer.
  b.erase(at + 4, b.end());
  EXPECT_FALSE(ValidateHitPartTable({b.data(), static_cast<std::uint32_t>(b.size())}));
}

// A record of `type` whose sub-record list holds `copies` places of `sub`:
// written shared, every place points at the same record.
tools::HitRecordSource SharedLevel(std::int32_t type, std::vector<std::int32_t> words, tools::HitRecordSource sub,
                                   int copies) {
  tools::HitRecordSource r;
  r.type = type;
  r.ints = std::move(words);
  // The sub-record was passed by value, so setting its copies leaves the caller's record alone. It
  // has to happen before the record is moved into the list.
  sub.copies = copies;
  r.subs = {std::move(sub)};
  return r;
}

TEST(CastHits, SharedSubRecordsAreCheckedOnceAndConditionsStayBounded) {
  // Eight levels below the shape, each holding the next one 24 times: a walk
  // of every place would visit 24^8 records.
  tools::HitRecordSource lift;
  lift.type = kHitRecordHeight;
  // Seven wraps around the innermost record make eight distinct records. The shape then holds the
  // outermost 24 times as well, which gives the eight factors of 24, about 110 billion places.
  for (int level = 0; level < 7; ++level) lift = SharedLevel(kHitRecordHeight, {}, lift, 24);
  lift.copies = 24;
  tools::HitPartSource deep;
  deep.entries = {tools::HitShape(0, {tools::HitRadius(30), lift})};
  const Bytes bytes = tools::WriteSharedHitPartTable({deep});
  ASSERT_LT(bytes.size(), 2048u) << "the writer shares the equal records";
  const HitPartTable table{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
  // Coming back at all is part of the check: the validation has to remember shared records it has
  // already visited.
  ASSERT_TRUE(ValidateHitPartTable(table));
  FakeBody target(kCastEnemy);
  target.table = &table;
  CAtkObj o;
  MakeAttack(o, 0, Vec4(0, 0, 0, 0), 10);
  Vec4 contact;
  EXPECT_EQ(CastShapeTest(o, target, &contact), 4 | 1 << 16);

  // A condition is walked on every volume build: sharing may not make that
  // walk grow past a bound.
  struct Case {
    // The leaves a walk reaches are fanout to the power of levels: 2^3 = 8 and 4^4 = 256 are
    // accepted, 4^6 = 4096 and 32^2 = 1024 are refused. The first and last rows show that depth
    // alone does not decide.
    int fanout, levels;
    bool accepted;
  } cases[] = {{2, 3, true}, {4, 4, true}, {4, 6, false}, {32, 2, false}};
  for (const Case& c : cases) {
    tools::HitRecordSource condition = tools::HitGaugeCondition(3, 1);
    for (int level = 0; level < c.levels; ++level)
      condition = SharedLevel(kHitRecordCondition, std::vector<std::int32_t>(19, 0), condition, c.fanout);
    tools::HitPartSource guarded;
    guarded.entries = {tools::HitShape(0, {condition, tools::HitRadius(30)})};
    const Bytes b = tools::WriteSharedHitPartTable({guarded});
    const HitPartTable t{b.data(), static_cast<std::uint32_t>(b.size())};
    LogCapture log;
    // An assertion and not an expectation, because the lines below give the table to a body, which
    // must only happen once it has passed.
    ASSERT_EQ(ValidateHitPartTable(t), c.accepted) << c.fanout << " x " << c.levels;
    if (!c.accepted) {
      EXPECT_GE(log.Count(LogLevel::Error), 1);
      continue;
    }
    FakeBody guardedTarget(kCastEnemy);
    guardedTarget.table = &t;
    EXPECT_EQ(CastShapeTest(o, guardedTarget, &contact), 4 | 1 << 16) << c.fanout << " x " << c.levels;
    guardedTarget.gauges[3] = 0;
    EXPECT_EQ(CastShapeTest(o, guardedTarget, &contact), 0) << "every shared leaf needs gauge 3";
  }
}

TEST(CastContacts, OverlappingBodiesArePushedApartByTheirShares) {
  FakeBody a(kCastPlayer), b(kCastEnemy);
  a.SetShapeKind(1);
  b.SetShapeKind(1);
  a.SetPosition(Vec4(0, 0, 0, 0));
  b.SetPosition(Vec4(80, 0, 0, 0));  // radii 50 + 50: 20 of overlap
  EXPECT_EQ(a.ContactTest(b), 0);
  // The share is what the first body gives way: 50 / 105 is about 0.476, so a moves about 9.52
  // back and b the other 10.48 forward, to 90.48. The distance is then 100, the sum of the radii.
  const float share = b.GetPushShare(a);  // 50 / (50 + 55)
  EXPECT_NEAR(a.GetPendingPosition()->x, -20 * share, 1e-3);
  EXPECT_NEAR(b.GetPendingPosition()->x, 80 + 20 * (1 - share), 1e-3);
  EXPECT_NEAR(b.GetPendingPosition()->x - a.GetPendingPosition()->x, 100, 1e-3) << "just touching after the push";
  EXPECT_EQ(a.GetPosition()->x, 0.0f) << "only the pending positions move";

  // Rigid partner: the other cast takes the whole push; an unpushable one none.
  FakeBody c(kCastPlayer), d(kCastEnemy);
  c.SetPosition(Vec4(0, 0, 0, 0));
  d.SetPosition(Vec4(90, 0, 0, 0));
  d.SetStateBit(kCastRigid);
  d.ClearStateBit(kCastPushable);
  // The bodies stand 90 apart and c alone moves by 10, the whole overlap. The partner's pending
  // position stays where it was set.
  c.ContactTest(d);
  EXPECT_NEAR(c.GetPendingPosition()->x, -10, 1e-3);
  EXPECT_EQ(d.GetPendingPosition()->x, 90.0f);

  // Same spot: pushed apart along the diagonals.
  FakeBody e(kCastPlayer), f(kCastEnemy);
  e.SetPosition(Vec4(0, 0, 0, 0));
  f.SetPosition(Vec4(0, 0, 0, 0));
  // With no distance between the centres there is no direction to push along, so a fixed one is
  // used: the later body goes to positive x and z, the first to negative, by equal amounts on both
  // axes.
  e.ContactTest(f);
  EXPECT_GT(f.GetPendingPosition()->x, 0);
  EXPECT_FLOAT_EQ(f.GetPendingPosition()->x, f.GetPendingPosition()->z);
  EXPECT_LT(e.GetPendingPosition()->x, 0);
  EXPECT_FLOAT_EQ(e.GetPendingPosition()->x, e.GetPendingPosition()->z);

  FakeBody g(kCastPlayer), h(kCastEnemy);
  g.SetPosition(Vec4(0, 0, 0, 0));
  h.SetPosition(Vec4(10, 0, 0, 0));
  // Only h gives up its contact test; g keeps its own. One body opting out is enough to stop h
  // from being pushed, although they stand just 10 apart.
  h.ClearStateBit(kCastContactTest);
  g.ContactTest(h);
  EXPECT_EQ(h.GetPendingPosition()->x, 10.0f) << "contact test disabled";
}

}  // namespace
