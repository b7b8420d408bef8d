// KMO motions and KCM camera motions: samplers, 16-bit units, interpolation,
// the clock, blends with remapped tracks, and refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "core/geometry.h"
#include "graphics/kmd/ckcm.h"
#include "graphics/kmd/ckmo.h"
#include "kmd_test_util.h"
#include "lib/kmd_writer.h"

namespace {

using tools::KmoKey;
using tools::KmoSource;
using tools::KmoTrackSource;

// The channels stay empty, so a test fills in just the ones it needs. A channel without keys
// samples as 0 for translation and 1 for scale.
KmoTrackSource Track(const std::string& bone) {
  KmoTrackSource t;
  t.bone = bone;
  return t;
}

// A loaded motion over its own bytes.
struct Motion {
  // The members are built in declaration order, so the bytes are written before the body loads
  // them. LoadInPlace answers 0 on success; tests check `loaded` before they sample.
  explicit Motion(const KmoSource& s) : bytes(tools::WriteKmo(s)) {
    loaded = kmo.LoadInPlace(bytes.data(), bytes.size(), "m") == 0;
  }
  // Declared before kmo so that it is destroyed after it: the motion is loaded in place over this
  // buffer.
  Bytes bytes;
  CKmo kmo;
  bool loaded = false;
};

TEST(KmoMotion, SamplersFollowTheKeys) {
  struct Case {
    const char* what;
    bool floatKeys;
    // 0 to 2 are translation x, y, z; 3 to 5 rotation; 6 to 8 scale.
    int channel;
    std::vector<KmoKey> keys;
    // The sampler the loader should choose for these keys. A single key equal to the constant 1
    // needs no key lookup, while another value such as 2.5 is read from the first key.
    CKmoData::Sampler sampler;
    // Frames past the last key hold it: with keys on frames 0 to 10, frame 12 still gives 100.
    // Between step keys the earlier one counts: with keys at 3 and 6, frame 5 gives the key of
    // frame 3.
    std::vector<std::pair<int, float>> values;  // frame, value
  } cases[] = {
      {"no keys, translation", true, 0, {}, CKmoData::kConstant0, {{0, 0.0f}, {5, 0.0f}}},
      {"no keys, scale", true, 6, {}, CKmoData::kConstant1, {{0, 1.0f}}},
      {"one float key 1.0", true, 0, {{0, 1.0f}}, CKmoData::kConstant1, {{3, 1.0f}}},
      {"one float scale key 0.0005", true, 7, {{0, 0.0005f}}, CKmoData::kConstant1, {{0, 1.0f}}},
      {"one float key 2.5", true, 1, {{4, 2.5f}}, CKmoData::kFirstKey, {{0, 2.5f}, {9, 2.5f}}},
      {"one 16-bit translation key 10", false, 0, {{0, 1.0f}}, CKmoData::kConstant1, {{0, 1.0f}}},
      {"one 16-bit scale key 100", false, 8, {{0, 1.0f}}, CKmoData::kConstant1, {{0, 1.0f}}},
      {"one 16-bit scale key 150", false, 8, {{0, 1.5f}}, CKmoData::kFirstKey, {{0, 1.5f}}},
      {"a key on every frame",
       true,
       2,
       {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}, {8, 80}, {9, 90}, {10, 100}},
       CKmoData::kDirect,
       {{0, 0.0f}, {4, 40.0f}, {10, 100.0f}, {12, 100.0f}}},
      // Before the first key a scale channel holds that key (0 there would
      // collapse the bone); translation and rotation channels are 0 there.
      {"step scale keys from frame 3",
       true,
       6,
       {{3, 2.0f}, {6, 4.0f}},
       CKmoData::kStep,
       {{0, 2.0f}, {2, 2.0f}, {3, 2.0f}, {5, 2.0f}, {6, 4.0f}, {9, 4.0f}}},
      {"step translation keys from frame 3",
       true,
       1,
       {{3, 2.0f}, {6, 4.0f}},
       CKmoData::kStep,
       {{0, 0.0f}, {2, 0.0f}, {3, 2.0f}, {6, 4.0f}}},
      {"16-bit step keys", false, 0, {{3, 1.5f}, {6, -2.0f}}, CKmoData::kStep, {{1, 0.0f}, {4, 1.5f}, {7, -2.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KmoSource s;
    s.floatKeys = c.floatKeys;
    s.frameCount = 10;
    s.tracks = {Track("root"), Track("bone")};
    // The keys go on track 1, so the checks don't depend on how the root track is treated.
    s.tracks[1].channels[c.channel] = c.keys;
    Motion m(s);
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.kmo.ChannelSampler(1, c.channel), c.sampler);
    for (auto [frame, value] : c.values) {
      KmoPose pose;
      m.kmo.SampleFrame(pose, 1, frame);
      // Indexes x, y, z as an array: channel 7 reads scale.y. Rotation channels have no single
      // component to compare, so they are tested separately below the loop.
      const float got = c.channel < 3    ? (&pose.translation.x)[c.channel]
                        : c.channel >= 6 ? (&pose.scale.x)[c.channel - 6]
                                         : 0.0f;
      EXPECT_NEAR(got, value, 1e-4f) << "frame " << frame;
    }
  }
  // A rotation channel before its first key: no turn.
  KmoSource s;
  s.floatKeys = true;
  s.frameCount = 10;
  s.tracks = {Track("root"), Track("bone")};
  // Two keys with a gap between them give a step sampler. Frame 1 lies before the first key and
  // frame 4 holds the 1.5 of frame 3.
  s.tracks[1].channels[4] = {{3, 1.5f}, {6, 0.5f}};
  Motion m(s);
  ASSERT_TRUE(m.loaded);
  ASSERT_EQ(m.kmo.ChannelSampler(1, 4), CKmoData::kStep);
  KmoPose pose;
  m.kmo.SampleFrame(pose, 1, 1);
  // The absolute value is taken because a quaternion and its negative are the same rotation.
  EXPECT_NEAR(std::fabs(pose.rotation.w), 1.0f, 1e-5f);
  m.kmo.SampleFrame(pose, 1, 4);
  // w is the cosine of half the angle: 1.5 radians gives cos(0.75), about 0.73.
  EXPECT_LT(std::fabs(pose.rotation.w), 0.9f);
}

// 16-bit rotations: 65536 units a turn. Track 0 keeps scale and translation only.
TEST(KmoMotion, RotationsAndTheRootTrack) {
  KmoSource s;
  s.floatKeys = false;
  s.frameCount = 4;
  s.tracks = {Track("root"), Track("arm")};
  // Both tracks get the same keys, so a difference between the two outputs comes from the handling
  // of the root alone.
  for (auto& t : s.tracks) {
    // 16384 of 65536 units is a quarter turn, here about z.
    t.channels[5] = {{0, 16384 * kKmoShortRotation}, {2, 0.0f}};
    t.channels[0] = {{0, 3.0f}, {2, 0.0f}};
  }
  Motion m(s);
  ASSERT_TRUE(m.loaded);
  Mat44 out[2];
  m.kmo.SampleAllAt(out, 2, 0.0f, false);
  // Row 0 of a matrix is where the x axis goes and row 3 is the translation.
  EXPECT_NEAR(out[1](0, 1), 1.0f, 1e-4f);  // x axis turned onto y
  EXPECT_NEAR(out[1](3, 0), 3.0f, 1e-4f);
  EXPECT_NEAR(out[0](0, 0), 1.0f, 1e-6f);  // the root: no rotation
  EXPECT_NEAR(out[0](0, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(out[0](3, 0), 3.0f, 1e-4f);

  // A rest table is taken off the translation.
  s.restTable = true;
  // The key's x of 3 less the rest x of 1 leaves 2.
  s.tracks[1].rest = Vec4(1, 0, 0, 1);
  Motion r(s);
  r.kmo.SampleAllAt(out, 2, 0.0f, false);
  EXPECT_NEAR(out[1](3, 0), 2.0f, 1e-4f);
  // Fewer outputs than tracks: only those are written.
  Mat44 one[1];
  // Identity has 0 at (3, 0). Had the call below written track 1 as well, that cell would hold 2.
  Mat44SetIdentity(out[1]);
  r.kmo.SampleAllAt(one, 1, 0.0f, false);
  EXPECT_EQ(out[1](3, 0), 0.0f);
}

TEST(KmoMotion, InterpolationSnapsNearWholeFrames) {
  KmoSource s;
  s.frameCount = 10;
  s.tracks = {Track("root")};
  // A key on every frame with x at ten times the frame number, so the x read back tells which
  // frame was sampled.
  for (int f = 0; f <= 10; ++f) s.tracks[0].channels[0].push_back({static_cast<std::uint16_t>(f), 10.0f * f});
  Motion m(s);
  ASSERT_TRUE(m.loaded);
  // Close to a whole frame the time snaps to it: plain interpolation would give 49.9 at 4.99 and
  // 50.2 at 5.02, both outside the tolerance. Without interpolation the fraction is dropped, so
  // 4.99 reads frame 4.
  const struct {
    float time;
    bool interpolate;
    float x;
  } cases[] = {{4.99f, true, 50}, {5.02f, true, 50}, {4.5f, true, 45}, {4.25f, true, 42.5f}, {4.99f, false, 40}};
  for (const auto& c : cases) {
    Mat44 out;
    m.kmo.SampleTrackAt(&out, 0, c.time, c.interpolate);
    EXPECT_NEAR(out(3, 0), c.x, 1e-3f) << c.time;
  }
}

TEST(KmoMotion, ClockWrapsByTheFrameCountLessOne) {
  KmoSource s;
  // The last frame is 60, which is the length the playing clock wraps by.
  s.frameCount = 61;
  s.tracks = {Track("root")};
  Motion m(s);
  ASSERT_TRUE(m.loaded);
  Mat44 out;
  m.kmo.SetOutput(&out, 0);
  m.kmo.SetTime(59.5f);
  // One step takes 59.5 to 60.5, and less 60 that is 0.5. With looping off, the same step stops at
  // 60.
  m.kmo.Play(nullptr, 0, false);
  EXPECT_FLOAT_EQ(m.kmo.GetTime(), 0.5f);
  m.kmo.SetLoop(false);
  m.kmo.SetTime(59.5f);
  m.kmo.Play(nullptr, 0, false);
  EXPECT_FLOAT_EQ(m.kmo.GetTime(), 60.0f);
  m.kmo.SetLoop(true);
  // This setter differs from Play: the 4 expected is 65 - 61, a wrap by the whole frame count.
  m.kmo.SetTimeWrapped(65);
  EXPECT_FLOAT_EQ(m.kmo.GetTime(), 4.0f);
  m.kmo.SetSpeed(-1);
  m.kmo.SetTime(0.5f);
  // Backwards the clock wraps too: 0.5 - 1 is -0.5, and plus 60 that is 59.5.
  m.kmo.Advance();
  EXPECT_FLOAT_EQ(m.kmo.GetTime(), 59.5f);
}

// One motion image shared by two users on two threads, each sampling at its
// own times into its own matrices (step keys, so a search is involved): both
// get what a lone user gets.
TEST(KmoMotion, TwoThreadsSampleOneMotionAtTheirOwnTimes) {
  KmoSource s;
  s.frameCount = 60;
  for (int t = 0; t < 4; ++t) {
    s.tracks.push_back(Track("b" + std::to_string(t)));
    for (int k = 0; k < 60; k += 3)
      s.tracks.back().channels[0].push_back({static_cast<std::uint16_t>(k), static_cast<float>(k * (t + 1))});
  }
  Motion m(s);
  ASSERT_TRUE(m.loaded);
  ASSERT_EQ(m.kmo.ChannelSampler(1, 0), CKmoData::kStep);
  // The step key at or before the time: 58 falls back to key 57, so track 3 expects 57 x 4 = 228.
  auto expected = [](int track, float time) {
    return static_cast<float>((static_cast<int>(time) / 3) * 3 * (track + 1));
  };
  // One counter per thread, so neither writes the other's. They are read after the join.
  int faults[2] = {0, 0};
  auto user = [&](int who) {
    Mat44 out[4];
    for (int i = 0; i < 4000; ++i) {
      // The users walk the motion in opposite directions.
      const float time = static_cast<float>(who == 0 ? i % 59 : 58 - i % 59);
      m.kmo.SampleAllAt(out, 4, time, false);
      // Exact comparison is sound here because the keys are small whole numbers, which a float
      // holds exactly, and no interpolation takes place.
      for (int t = 0; t < 4; ++t) faults[who] += out[t].r[3].x != expected(t, time);
    }
  };
  std::thread other(user, 1);
  user(0);
  other.join();
  EXPECT_EQ(faults[0], 0);
  EXPECT_EQ(faults[1], 0);
}

// Cross-fades: a motion's tracks blended with another's through a remap table,
// and one motion at two times.
TEST(KmoMotion, BlendsWithRemappedTracks) {
  KmoSource a, b;
  a.frameCount = b.frameCount = 4;
  a.tracks = {Track("root"), Track("arm"), Track("leg")};
  a.tracks[1].channels[0] = {{0, 0.0f}, {2, 8.0f}};
  a.tracks[2].channels[0] = {{0, 4.0f}, {1, 4.0f}};
  // The same bones as in the other motion but in another order and without a root, so matching by
  // index would pair the wrong tracks.
  b.tracks = {Track("leg"), Track("arm")};
  b.tracks[1].channels[0] = {{0, 100.0f}, {1, 100.0f}};
  b.tracks[0].channels[0] = {{0, 40.0f}, {1, 40.0f}};
  Motion ma(a), mb(b);
  ASSERT_TRUE(ma.loaded && mb.loaded);
  // Indexed by this motion's track, giving the partner's track: arm is 1 there, leg is 0, and -1
  // means no partner.
  const int remap[3] = {-1, 1, 0};
  Mat44 out[3];
  ma.kmo.BlendRemappedAt(out, 3, 0.0f, 0.25f, &mb.kmo, 0.0f, remap, false);
  EXPECT_NEAR(out[1](3, 0), 25.0f, 1e-3f);  // arm 0 x 0.75 + 100 x 0.25
  EXPECT_NEAR(out[2](3, 0), 13.0f, 1e-3f);  // leg 4 x 0.75 + 40 x 0.25
  EXPECT_NEAR(out[0](3, 0), 0.0f, 1e-6f);   // no partner: its own pose

  // The partner has two tracks, so 7 and -3 name none. Both must act like -1 and leave the arm at
  // 0 and the leg at 4.
  const int outOfRange[3] = {0, 7, -3};
  ma.kmo.BlendRemappedAt(out, 3, 0.0f, 0.5f, &mb.kmo, 0.0f, outOfRange, false);
  EXPECT_NEAR(out[1](3, 0), 0.0f, 1e-6f);
  EXPECT_NEAR(out[2](3, 0), 4.0f, 1e-6f);

  // Two different switches: a disabled track is written as identity, while a track with only its
  // blend disabled keeps its own pose. The leg's output still held 4 from the call before, so the
  // 0 checked below shows that identity was really written.
  ma.kmo.SetTrackEnabled(2, false);
  ma.kmo.SetTrackBlendEnabled(1, false);
  ma.kmo.BlendRemappedAt(out, 3, 0.0f, 0.25f, &mb.kmo, 0.0f, remap, false);
  EXPECT_NEAR(out[1](3, 0), 0.0f, 1e-6f);  // blend partner disabled
  EXPECT_EQ(out[2](3, 0), 0.0f);           // track disabled: identity
  EXPECT_EQ(out[2](0, 0), 1.0f);

  // The switches stay set on the motion between calls, so they are put back before the next blend.
  ma.kmo.SetTrackEnabled(2, true);
  ma.kmo.SetTrackBlendEnabled(1, true);
  // The arm is 0 at frame 0 and 8 at frame 2, which makes 4 at half weight.
  ma.kmo.BlendTimesAt(out, 3, 0.0f, 2.0f, 0.5f, false);
  EXPECT_NEAR(out[1](3, 0), 4.0f, 1e-4f);  // frames 0 and 2 of itself, half each
}

TEST(KmoMotion, SlerpTakesTheShorterArc) {
  KmoPose a{Vec4(0, 0, 0, 1), Vec4(0, 0, 0, 1), Vec4(1, 1, 1, 1)};
  KmoPose b = a;
  const float h = std::sqrt(0.5f);
  // The dot product with the identity rotation is negative, so the blend has to flip one sign.
  // Halfway is then 45 degrees; without the flip it would go the long way round, to -135 degrees.
  b.rotation = Vec4(0, 0, -h, -h);  // a quarter turn about z, written with the far sign
  KmoPose r;
  ASSERT_TRUE(BlendPoses(r, &a, &b, 0.5f));
  Mat44 m;
  Mat44FromQuaternion(m, r.rotation);
  EXPECT_NEAR(std::atan2(m(0, 1), m(0, 0)), 0.7853982f, 1e-4f);
  // With neither pose present there is nothing to blend, and the function reports false.
  EXPECT_FALSE(BlendPoses(r, nullptr, nullptr, 0.5f));
}

TEST(KmoMotion, MalformedFilesAreRefusedWithTheirReason) {
  KmoSource s;
  s.frameCount = 5;
  s.restTable = true;
  s.tracks = {Track("root"), Track("arm")};
  s.tracks[1].channels[0] = {{0, 1.0f}, {3, 2.0f}};
  const Bytes good = tools::WriteKmo(s);
  // The offsets come from the good file's own headers, so each edit hits the intended field
  // wherever the writer placed it.
  const KmoFileHeader fh = ReadAt<KmoFileHeader>(good, 0);
  const KmoHeader h = ReadAt<KmoHeader>(good, fh.headerOffset);
  // A track has nine channel records, so skipping nine reaches the arm's first channel.
  const std::size_t arm = h.channelOffset + 9 * sizeof(KmoChannel);
  struct Case {
    const char* reason;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"shorter than its header", [](Bytes& b) { b.resize(8); }},
      {"not a kmo0 motion", [](Bytes& b) { b[0] = 'K'; }},
      {"motion header outside", [](Bytes& b) { WriteAt<std::uint32_t>(b, 4, 0xFFF0); }},
      {"no motion entry", [&](Bytes& b) { WriteAt<std::uint32_t>(b, fh.headerOffset, 0); }},
      {"negative frame or track count", [&](Bytes& b) { WriteAt<std::int16_t>(b, h.entryOffset, -1); }},
      {"channels outside", [&](Bytes& b) { WriteAt<std::int16_t>(b, h.entryOffset + 2, 3); }},
      {"channels outside", [&](Bytes& b) { WriteAt<std::uint32_t>(b, h.entryOffset + 4, 10); }},
      {"bone keys outside", [&](Bytes& b) { WriteAt<std::uint32_t>(b, fh.headerOffset + 24, 0xFFFF0); }},
      {"rest table outside", [&](Bytes& b) { WriteAt<std::uint32_t>(b, fh.headerOffset + 20, 0xFFFF0); }},
      {"keys outside", [&](Bytes& b) { WriteAt<std::uint32_t>(b, arm, 0x100000); }},
      {"keys out of frame order",
       [&](Bytes& b) {
         // The arm's two keys are 8 bytes apart. Their frames 0 and 3 become 2 and 0, which run
         // backwards.
         WriteAt<std::uint16_t>(b, h.keyOffset + 8, 0);
         WriteAt<std::uint16_t>(b, h.keyOffset, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Damage goes into a fresh copy, so the cases don't add up.
    Bytes bad = good;
    c.damage(bad);
    LogLines log;
    CKmo kmo;
    EXPECT_EQ(kmo.LoadInPlace(bad.data(), bad.size(), "figure.cat:BAD"), -1);
    EXPECT_FALSE(kmo.IsLoaded());
    EXPECT_EQ(kmo.GetTrackCount(), 0);
    // The file name and the reason must appear in the same error line.
    EXPECT_TRUE(log.Has("figure.cat:BAD", c.reason)) << log.All();
    Mat44 out;
    Mat44SetIdentity(out);
    // A mark that neither a sampled pose nor an identity write would leave in place.
    out(3, 0) = 9;
    kmo.SampleAllAt(&out, 1, 0, false);  // an unloaded motion writes nothing
    EXPECT_EQ(out(3, 0), 9.0f);
  }
}

// ---- camera motions ----

struct Camera {
  Camera(const KmoSource& s, const tools::KcmLensSource& lens) : bytes(tools::WriteKcm(s, lens)) {
    loaded = kcm.Load(bytes.data(), bytes.size(), "cam");
    // The camera keeps this pointer for its later updates, so a Camera must not be copied or
    // moved.
    kcm.SetOutput(out, 3);
  }
  Bytes bytes;
  CKcm kcm;
  Mat44 out[3];
  bool loaded = false;
};

// Track 0 is the eye, moving 10 in x per frame at z 100. Track 1 has no keys, which leaves the
// target at the origin. Track 2 carries the focal length in millimetres in channel 2.
KmoSource CameraSource(int frames) {
  KmoSource s;
  s.frameCount = static_cast<std::int16_t>(frames);
  s.tracks.resize(3);
  for (int f = 0; f < 5; ++f) s.tracks[0].channels[0].push_back({static_cast<std::uint16_t>(f), 10.0f * f});
  s.tracks[0].channels[2] = {{0, 100.0f}};
  s.tracks[2].channels[2] = {{0, 12.7f}};
  return s;
}

TEST(KcmCamera, LensAndFramesFollowTheFile) {
  tools::KcmLensSource lens;
  lens.filmInches = 1.0f;
  lens.focalLength = 50.0f;
  lens.nearZ = 2;
  lens.farZ = 900;
  Camera c(CameraSource(100), lens);
  ASSERT_TRUE(c.loaded);
  // Before the first Update the lens block counts: half of 25.4 mm of film over 50 mm, the same
  // ratio as 25.4 over 100. Update then takes the focal length from the lens track.
  EXPECT_NEAR(c.kcm.GetFov(), 2 * std::atan2(25.4f, 100.0f), 1e-5f);
  EXPECT_EQ(c.kcm.GetNear(), 2.0f);
  EXPECT_EQ(c.kcm.GetEndTime(), 100.0f);
  // Speed 0 keeps Update from moving the clock off the time set in the loop.
  c.kcm.SetSpeed(0);
  // The frame shown is the whole part of the time less one, held at 0: 1.9 gives frame 0, 2.0
  // frame 1, and 3.5 frame 2 with x 20.
  const struct {
    float time;
    float eyeX;
  } frames[] = {{0.0f, 0}, {1.9f, 0}, {2.0f, 10}, {3.5f, 20}};
  for (const auto& f : frames) {
    c.kcm.SetTime(f.time);
    c.kcm.Update();
    Vec4 eye;
    c.kcm.GetEye(eye);
    EXPECT_FLOAT_EQ(eye.x, f.eyeX) << f.time;
    EXPECT_FLOAT_EQ(eye.z, 100.0f);
  }
  // The lens track's focal length of 12.7 mm on 1 inch of film: a right angle.
  EXPECT_NEAR(c.kcm.GetFov(), 1.5707964f, 1e-5f);
  Mat44 view;
  c.kcm.BuildView(view);
  Vec4 p;
  Vec3TransformPoint(p, Vec4(0, 0, 0, 1), view);  // the target (origin) lies ahead
  // The view looks along negative z, so a point in front of the camera has z below 0.
  EXPECT_LT(p.z, 0.0f);
}

TEST(KcmCamera, ClockStopsOrLoopsAtTheEnd) {
  Camera c(CameraSource(100), tools::KcmLensSource{});
  ASSERT_TRUE(c.loaded);
  // The last time is the end time less one. Going past it clamps the clock, raises the finished
  // flag and returns true.
  EXPECT_TRUE(c.kcm.SetTime(99.5f));
  EXPECT_EQ(c.kcm.GetTime(), 99.0f);
  EXPECT_TRUE(c.kcm.IsFinished());
  c.kcm.SetFinished(false);
  c.kcm.SetEndTime(50);
  // A shortened end of 50 stops the clock at 49, yet the finished flag stays down.
  c.kcm.SetTime(60);
  EXPECT_EQ(c.kcm.GetTime(), 49.0f);
  EXPECT_FALSE(c.kcm.IsFinished());
  c.kcm.SetLoop(true);
  c.kcm.SetStartTime(5);
  // When looping, reaching the last time of 49 jumps to the start time rather than to 0; a time
  // below the start goes there as well.
  c.kcm.SetTime(49);
  EXPECT_EQ(c.kcm.GetTime(), 5.0f);
  c.kcm.SetTime(-1);
  EXPECT_EQ(c.kcm.GetTime(), 5.0f);
  EXPECT_FALSE(c.kcm.SetTime(20));
}

// Two camera objects over one image (or one loaded again) see the same file.
TEST(KcmCamera, ASecondCameraOverTheSameImageGetsItsTracksAndLens) {
  Camera c(CameraSource(100), tools::KcmLensSource{});
  // Read before any Update, while the value still comes from the lens block.
  const float lensFov = c.kcm.GetFov();
  CKcm second;
  // Loaded while the first camera still uses the same bytes, so loading must leave the image fit
  // for another load.
  ASSERT_TRUE(second.Load(c.bytes.data(), c.bytes.size(), "cam"));
  EXPECT_EQ(second.GetFov(), lensFov);
  EXPECT_EQ(second.GetFar(), c.kcm.GetFar());
  Mat44 out[3];
  second.SetOutput(out, 3);
  second.SetTime(4);
  c.kcm.SetTime(4);
  second.Update();
  c.kcm.Update();
  EXPECT_EQ(std::memcmp(out, c.out, sizeof out), 0);
  c.kcm.Unload();
  EXPECT_FALSE(c.kcm.IsLoaded());
  // The earlier Update had replaced the field of view, so this also shows that loading brings the
  // lens block's value back.
  EXPECT_TRUE(c.kcm.Load(c.bytes.data(), c.bytes.size(), "cam"));
  EXPECT_EQ(c.kcm.GetFov(), lensFov);

  // A camera that never loaded still answers with usable defaults: the eye at z 1, the target at
  // the origin and a field of view of 40 degrees.
  CKcm bare;
  Vec4 v;
  bare.GetEye(v);
  EXPECT_EQ(v.z, 1.0f);
  bare.GetTarget(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.w, 1.0f);
  EXPECT_NEAR(bare.GetFov(), 0.69813174f, 1e-6f);
}

TEST(KcmCamera, MalformedFilesAreRefused) {
  const Bytes good = tools::WriteKcm(CameraSource(10), tools::KcmLensSource{});
  KmoSource oneTrack = CameraSource(10);
  oneTrack.tracks.resize(1);
  Bytes single = tools::WriteKmo(oneTrack);
  // The 16-bit field at 10 locates the lens block. Setting it gets this one-track file past the
  // lens check, so the track count is what refuses it.
  WriteAt<std::uint16_t>(single, 10, 16);
  struct Case {
    const char* reason;
    Bytes bytes;
  } cases[] = {
      {"not a kmo0 motion",
       [&] {
         Bytes b = good;
         b[1] = 'x';
         return b;
       }()},
      {"lens block outside",
       [&] {
         Bytes b = good;
         WriteAt<std::uint16_t>(b, 10, 0);
         return b;
       }()},
      {"lens block outside",
       [&] {
         Bytes b = good;
         // The lens block lies at the end of the file, so a shorter file no longer holds all of
         // it.
         b.resize(b.size() - 40);
         return b;
       }()},
      {"two or three tracks", single},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LogLines log;
    CKcm kcm;
    EXPECT_FALSE(kcm.Load(c.bytes.data(), c.bytes.size(), "figure.cat:CAM"));
    EXPECT_FALSE(kcm.IsLoaded());
    EXPECT_TRUE(log.Has("figure.cat:CAM", c.reason)) << log.All();
  }
}

}  // namespace
