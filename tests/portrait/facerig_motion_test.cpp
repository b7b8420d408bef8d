// Face motions built from "ANIM" data: the header of each version, the loop
// range, the animation parameter block, the frame layout, both byte orders,
// refused data and failed allocations (everything given back).
#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <vector>

#include "lib/face_motion_writer.h"
#include "portrait/facerig/facerig_motion.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::FaceMotionSource;
using facerig_tools::FaceMotionTracks;
using facerig_tools::WriteFaceMotion;

// Parameter words hold floats by their bits; this gives the word to compare with, without
// converting the value.
std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Track t at frame f holds t + f / 100, so that every value names its place.
FaceMotionSource Numbered(int version, int frames, int width = 4, int direct = 3) {
  FaceMotionSource s;
  s.version = version;
  s.frames = frames;
  s.width = width;
  s.direct = direct;
  // The count depends on the version too: version 0 has fixed widths of 32 and 35 and does not use
  // the ones set above.
  const int count = FaceMotionTracks(s);
  s.tracks.resize(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t)
    for (int f = 0; f < frames; ++f) s.tracks[t].push_back(static_cast<float>(t) + static_cast<float>(f) / 100.0f);
  return s;
}

// Builds motions from freshly written bytes. bytes_ holds only the latest data, so when a test
// builds two motions, the first is read after its bytes were replaced.
class FaceMotionTest : public FaceRigFixture {
 protected:
  FaceMotion* Build(const FaceMotionSource& s) {
    bytes_ = WriteFaceMotion(s);
    return BuildFaceMotion(bytes_.data(), bytes_.size());
  }
  Bytes bytes_;
};

TEST_F(FaceMotionTest, AVersion0MotionFillsTheOldLayoutAndLoopsAllButItsLastFrame) {
  FaceMotion* m = Build(Numbered(0, 10));
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->frameRate, 30.0f);
  EXPECT_EQ(m->frameCount, 10);
  EXPECT_EQ(m->arrayWidth, 32);
  EXPECT_EQ(m->directCount, 35);
  EXPECT_EQ(m->loopStart, 0);
  // Ten frames give 8 as the last loop frame, which leaves frame 9 for frame 8 to blend into.
  EXPECT_EQ(m->loopLast, 8);
  EXPECT_EQ(m->animParams[11], 5u);  // the defaults of the parameter block
  EXPECT_EQ(m->animParams[16], Bits(0.1f));
  EXPECT_FLOAT_EQ(m->values[2], 0.5f);
  const FaceMotionFrame& f3 = m->frames[3];
  // The tracks are 12 head, 32 values from track 12, 35 direct from 44 and 3 placement from 79.
  // Version 0 has no tracks for placement[3], the variants and the keep factors, which stay 0.
  EXPECT_FLOAT_EQ(f3.head[0], 0.03f);
  EXPECT_FLOAT_EQ(f3.head[11], 11.03f);
  EXPECT_FLOAT_EQ(f3.values[0], 12.03f);
  EXPECT_FLOAT_EQ(f3.values[31], 43.03f);
  EXPECT_FLOAT_EQ(f3.direct[0], 44.03f);
  EXPECT_FLOAT_EQ(f3.direct[34], 78.03f);
  EXPECT_FLOAT_EQ(f3.placement[0], 79.03f);
  EXPECT_FLOAT_EQ(f3.placement[2], 81.03f);
  EXPECT_FLOAT_EQ(f3.placement[3], 0.0f);
  EXPECT_FLOAT_EQ(f3.variants[0], 0.0f);
  EXPECT_FLOAT_EQ(f3.keepAngles, 0.0f);
  EXPECT_EQ(FaceMotionInfo(m, 0), 10);
  EXPECT_EQ(FaceMotionInfo(m, 1), 0);
  EXPECT_EQ(FaceMotionInfo(m, 2), 10);  // loop last + 2, at most the frame count
  EXPECT_EQ(FaceMotionInfo(m, 3), -1);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_EQ(FreeFaceMotion(m), 1);
  EXPECT_EQ(FreeFaceMotion(nullptr), 0);
}

TEST_F(FaceMotionTest, TheLoopRangeIsKeptWithinTheFrames) {
  struct Case {
    int start, end, wantStart, wantLast, info2;
  };
  // The last loop frame is the end minus one, kept between 0 and 18 for 20 frames. A start of 12
  // lies past last frame 4 and is pulled back to 4, while 30 lies past all the frames and becomes
  // 0. INT32_MIN checks that the minus one does not overflow. Where start and last coincide, info
  // 2 is that frame itself, not last + 2.
  for (const Case& c : std::vector<Case>{{3, 8, 3, 7, 9},
                                         {12, 5, 4, 4, 4},
                                         {30, 25, 0, 18, 20},
                                         {-4, -2, 0, 0, 0},
                                         {INT32_MIN, INT32_MIN, 0, 0, 0},
                                         {3, INT32_MIN, 0, 0, 0}}) {
    FaceMotionSource s = Numbered(2, 20);
    s.loopStart = c.start;
    s.loopEnd = c.end;
    FaceMotion* m = Build(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->loopStart, c.wantStart) << c.start << " " << c.end;
    EXPECT_EQ(m->loopLast, c.wantLast) << c.start << " " << c.end;
    EXPECT_EQ(FaceMotionInfo(m, 2), c.info2) << c.start << " " << c.end;
    FreeFaceMotion(m);
  }
}

TEST_F(FaceMotionTest, TheParameterBlockIsZeroWithoutTheFlagAndSwitchedOnWithIt) {
  FaceMotionSource s = Numbered(3, 4);
  // Word w holds 100 + w, so a misplaced word shows by its value. The flag is still off here, and
  // none of these words may reach the motion.
  for (int w = 0; w < kFaceAnimParamWords; ++w) s.block[w] = 100u + static_cast<std::uint32_t>(w);
  FaceMotion* none = Build(s);
  ASSERT_NE(none, nullptr);
  for (std::uint32_t w : none->animParams) EXPECT_EQ(w, 0u);
  FreeFaceMotion(none);

  s.hasBlock = true;
  for (int version : {3, 4}) {
    FaceMotionSource v = s;
    v.version = version;
    FaceMotion* m = Build(v);
    ASSERT_NE(m, nullptr) << version;
    // Words 0 and 2 were written as 100 and 102 but come back as 1: with the block present they
    // are forced on.
    EXPECT_EQ(m->animParams[0], 1u);
    EXPECT_EQ(m->animParams[2], 1u);
    EXPECT_EQ(m->animParams[18], 118u);
    // The 84-byte block of version 3 repeats word 18 in word 19.
    EXPECT_EQ(m->animParams[19], version == 3 ? 118u : 119u) << version;
    // Version 3 stores 21 words and lacks word 19, so the words after it sit one place earlier in
    // the data and still have to land at their own index.
    EXPECT_EQ(m->animParams[21], 121u);
    EXPECT_FLOAT_EQ(m->frames[1].head[5], 5.01f) << "the tracks follow the block";
    FreeFaceMotion(m);
  }
}

TEST_F(FaceMotionTest, TheLastTracksAreTheKeepFactorsClampedAndBothByteOrdersBuildAlike) {
  FaceMotionSource s = Numbered(5, 3);
  s.values = {0.25f, 0.5f, 0.75f, 1.0f};
  const int count = FaceMotionTracks(s);
  // The keep tracks are counted from the end, after the variants. Values outside 0 to 1 are
  // clamped: -0.5 becomes 0 and 1.7 becomes 1.
  s.tracks[count - 4] = {-0.5f};  // keep of the angles
  s.tracks[count - 3] = {1.7f};   // keep of the gaze
  s.tracks[count - 2] = {0.3f};   // keep of the lids
  s.tracks[count - 1] = {0.9f};   // keep of the expressions
  FaceMotion* little = Build(s);
  s.bigEndian = true;
  FaceMotion* big = Build(s);
  ASSERT_NE(little, nullptr);
  ASSERT_NE(big, nullptr);
  const FaceMotionFrame& f = little->frames[2];
  EXPECT_FLOAT_EQ(f.keepAngles, 0.0f);
  EXPECT_FLOAT_EQ(f.keepGaze, 1.0f);
  EXPECT_FLOAT_EQ(f.keepLid, 0.3f);
  EXPECT_FLOAT_EQ(f.keepExpressions, 0.9f);
  EXPECT_FLOAT_EQ(f.placement[3], 12 + 4 + 3 + 3 + 0.02f);  // version 5's fourth placement track
  EXPECT_FLOAT_EQ(f.variants[9], 12 + 4 + 3 + 4 + 9 + 0.02f);
  EXPECT_FLOAT_EQ(little->values[0], 0.25f);
  for (int i = 0; i < 3; ++i) {
    const FaceMotionFrame &a = little->frames[i], &b = big->frames[i];
    EXPECT_EQ(std::memcmp(a.head, b.head, sizeof a.head), 0) << i;
    EXPECT_EQ(std::memcmp(a.values, b.values, 4 * 4), 0) << i;
    EXPECT_EQ(std::memcmp(a.direct, b.direct, sizeof a.direct), 0) << i;
    // The length runs from placement over the variants and 16 bytes more, so it depends on the
    // order of these members in the frame.
    EXPECT_EQ(std::memcmp(a.placement, b.placement, sizeof a.placement + sizeof a.variants + 16), 0) << i;
  }
  EXPECT_EQ(std::memcmp(little->values, big->values, sizeof little->values), 0);
  FreeFaceMotion(little);
  FreeFaceMotion(big);
}

TEST_F(FaceMotionTest, DataWithoutRoomInTheFrameIsRefusedWithCode2) {
  struct Case {
    const char* what;
    Bytes data;
  };
  // Starts from a version 5 motion of 4 frames and applies one change, so that the refusal can be
  // put down to that change.
  auto with = [](auto change) {
    FaceMotionSource s = Numbered(5, 4);
    change(s);
    return WriteFaceMotion(s);
  };
  Bytes badMagic = with([](FaceMotionSource&) {});
  badMagic[0] = 'X';
  Bytes cut = with([](FaceMotionSource&) {});
  cut.resize(cut.size() - 1);
  const std::vector<Case> cases = {
      {"magic", badMagic},
      {"version 6", with([](FaceMotionSource& s) { s.version = 6; })},
      {"track count", with([](FaceMotionSource& s) { s.trackCountOverride = FaceMotionTracks(s) - 1; })},
      {"direct count 132", with([](FaceMotionSource& s) { s.direct = 132; })},
      {"negative width", with([](FaceMotionSource& s) { s.width = -1; })},
      {"one frame", with([](FaceMotionSource& s) { s.frames = 1; })},
      {"tracks past the entry", cut},
      {"header only", Bytes(badMagic.begin(), badMagic.begin() + 6)},
  };
  // Compared again after every case, because a refused build must leave no allocation behind.
  const std::size_t live = Hooks().live.size();
  for (const Case& c : cases) {
    Bytes data = c.data;
    if (std::string(c.what) != "magic" && data.size() >= 4) std::memcpy(data.data(), "BMAM", 4);
    EXPECT_EQ(BuildFaceMotion(data.data(), data.size()), nullptr) << c.what;
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData) << c.what;
    EXPECT_EQ(Hooks().live.size(), live) << c.what;
  }
  // The accepted side of the limits: 131 direct tracks, width 0 and 2 frames build, where 132, -1
  // and 1 were refused above.
  FaceMotion* direct131 = Build(Numbered(3, 2, 0, 131));
  EXPECT_NE(direct131, nullptr);
  FreeFaceMotion(direct131);
}

TEST_F(FaceMotionTest, AFailedAllocationOrBudgetGivesEverythingBack) {
  const Bytes data = WriteFaceMotion(Numbered(5, 6));
  std::int32_t kept = 0, buildOnly = 0;
  // The probe tells the sizes beforehand; the loop below checks kept against what the finished
  // motion adds to the accounted memory.
  ASSERT_EQ(ProbeFaceMotion(data.data(), data.size(), &kept, &buildOnly), 1);
  EXPECT_GT(kept, static_cast<std::int32_t>(6 * sizeof(FaceMotionFrame)));
  EXPECT_GT(buildOnly, 0);
  // What the running engine holds already.
  const std::size_t live = Hooks().live.size();
  const std::int64_t accounted = Hooks().accounted;
  for (long k = 0;; ++k) {
    // Moves the failure one allocation further each round, until k is large enough for the build
    // to get through.
    Hooks().failAfter = Hooks().allocations + k;
    FaceMotion* m = BuildFaceMotion(data.data(), data.size());
    Hooks().failAfter = -1;
    if (m) {
      EXPECT_EQ(Hooks().accounted, accounted + kept);
      FreeFaceMotion(m);
      break;
    }
    EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory) << k;
    EXPECT_EQ(Hooks().live.size(), live) << k;
    EXPECT_EQ(Hooks().accounted, accounted) << k;
    // Stops the loop if the build never succeeds.
    ASSERT_LT(k, 200);
  }
  // Here the memory budget refuses instead of an allocation; the error code is the same.
  Hooks().refuseBudget = true;
  EXPECT_EQ(BuildFaceMotion(data.data(), data.size()), nullptr);
  EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory);
  Hooks().refuseBudget = false;
}

}  // namespace
