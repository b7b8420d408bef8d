// Lip sync: the ".env" envelope check and binding, the engine's channel
// (lead-in, speech, tail, the mouth shapes, seek, pause, stop, refusals) on the
// demo rig with a quiet animation, and the registry's lookup by line name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "asset/cat_format.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/lip_sync_writer.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/lip_sync.h"
#include "portrait/lip_sync_player.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

Bytes Envelope(std::uint32_t rate, std::size_t count, std::uint8_t value) {
  return WriteLipSyncEnvelope(rate, std::vector<std::uint8_t>(count, value));
}

TEST(LipSyncEnvelope, UnusableDataIsRefusedAndBindingReadsTheHeader) {
  struct Case {
    const char* what;
    Bytes data;
    bool usable;
  };
  Bytes past = Envelope(100, 10, 0x40);
  past.resize(past.size() - 1);  // the data size reaches one byte past the file
  Bytes zeroRate = Envelope(100, 10, 0x40);
  PokeU32(zeroRate, kLipSyncByteRateOffset, 0);
  const std::vector<Case> cases = {
      {"whole", Envelope(100, 10, 0x40), true}, {"no bytes", Envelope(100, 0, 0), true},
      {"short header", Bytes(43, 0), false},    {"byte rate 0", zeroRate, false},
      {"data past the file", past, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LipSyncEnvelopeUsable(c.data.data(), c.data.size(), "t"), c.usable) << c.what;

  const Bytes env = WriteLipSyncEnvelope(8000, {1, 2, 3});
  LipSyncBinding b{};
  // The binding points into env instead of copying it, as the check of b.data shows, so the file's
  // bytes must outlive the binding.
  BindLipSyncData(&b, env.data());
  EXPECT_FLOAT_EQ(b.gain, 0.6f);
  EXPECT_EQ(b.byteRate, 8000);
  EXPECT_EQ(b.dataSize, 3);
  EXPECT_EQ(b.startProgress, 0);
  EXPECT_EQ(b.data, env.data() + 44);
  // Byte trunc(t x rate / 1000), held at the ends.
  EXPECT_EQ(LipSyncEnvelopeByte(b, 0), 1);
  // At 1000 a byte lasts one millisecond, so t is the index itself: 1 reads the second byte, 50 is
  // held at the last and -5 at the first.
  b.byteRate = 1000;
  EXPECT_EQ(LipSyncEnvelopeByte(b, 1), 2);
  EXPECT_EQ(LipSyncEnvelopeByte(b, 2), 3);
  EXPECT_EQ(LipSyncEnvelopeByte(b, 50), 3);
  EXPECT_EQ(LipSyncEnvelopeByte(b, -5), 1);
}

// Drives the model with explicit times instead of a clock. Bind starts a lip sync, At makes one
// update and RunTo a series of them; S() gives the live animation state that the checks read.
class LipSyncTest : public FaceRigFixture {
 protected:
  void SetUp() override {
    FaceRigFixture::SetUp();
    // A constant source makes anything random in the animation repeat from run to run.
    FaceRigSetRandomSource([] { return 0; });
    model_ = Load(WriteFaceModel(DemoSource()));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(FaceRigSetup(model_), 1);
    // Sway, blink, jitter, oscillator and automatic expressions off: only the
    // lip sync moves the weights.
    for (int p : {0, 1, 2, 9, 12}) FaceRigSetAnimSwitch(model_, p, 0);
    FaceRigGetError();
  }
  void TearDown() override {
    FreeFaceRigModel(model_);
    FaceRigSetRandomSource(nullptr);
    FaceRigFixture::TearDown();
  }
  // Binds `envelope` at `rate` with lead-in 100 and tail 300 and runs the
  // first update at face time `t0_` (elapsed 0).
  void Bind(const std::vector<std::uint8_t>& envelope, std::int32_t rate, int lead = 100, int tail = 300) {
    // Kept in a member because the binding points into these bytes and later updates still read
    // them.
    file_ = WriteLipSyncEnvelope(static_cast<std::uint32_t>(rate), envelope);
    LipSyncBinding b{};
    BindLipSyncData(&b, file_.data());
    FaceRigBindLipSync(model_, &b, lead, tail);
    ASSERT_EQ(FaceRigGetError(), 0);
    // This update fixes elapsed 0 at t0_; later times count from it.
    ASSERT_EQ(FaceRigUpdate(model_, t0_), 1);
    last_ = 0;
  }
  void At(std::uint32_t elapsed) {
    ASSERT_EQ(FaceRigUpdate(model_, t0_ + elapsed), 1);
    last_ = elapsed;
  }
  // Frames of 16 ms up to `elapsed`, as the game updates a portrait.
  void RunTo(std::uint32_t elapsed) {
    while (last_ + 16 < elapsed) At(last_ + 16);
    // The last step may be shorter, so the run ends exactly on `elapsed`: from 0 to 40 the updates
    // come at 16, 32 and 40.
    At(elapsed);
  }
  FaceAnimState& S() { return *model_->animState; }
  FaceRigModel* model_ = nullptr;
  Bytes file_;
  std::uint32_t t0_ = 5000;
  std::uint32_t last_ = 0;
};

TEST_F(LipSyncTest, PhasesEaseTheOwnWeightsOutAndBackAroundTheSpeech) {
  // The mouth expressions sit at 5 to 7 unless set otherwise, so the model needs at least eight.
  ASSERT_GE(model_->expressionCount, 8);
  // 8000 bytes at 8000 a second speak for 1000 ms: lead-in up to 100, speech to 1100, tail to
  // 1400.
  Bind(std::vector<std::uint8_t>(8000, 0x80), 8000);
  EXPECT_EQ(S().lip.duration, 1000);
  struct Step {
    std::uint32_t e;
    int mode;
    float c, progress;
  };
  // 50 is halfway through the lead-in, so c = 0.5. At 600 progress is (600 - 100) / 1000 = 0.5,
  // and 1250 is 150 of 300 ms into the tail, where c is back at 0.5 and progress stays at 1.
  for (const Step& s : std::vector<Step>{{50, kLipLeadIn, 0.5f, 0.0f},
                                         {600, kLipSpeaking, 0.0f, 0.5f},
                                         {1250, kLipTail, 0.5f, 1.0f},
                                         {1400, kLipIdle, 1.0f, 1.0f},
                                         {3000, kLipIdle, 1.0f, 1.0f}}) {
    At(s.e);
    EXPECT_EQ(FaceRigGetLipSyncMode(model_), s.mode) << s.e;
    EXPECT_NEAR(S().lip.ownFactor, s.c, 1e-5f) << s.e;
    EXPECT_NEAR(FaceRigGetLipSyncProgress(model_), s.progress, 1e-5f) << s.e;
  }
}

TEST_F(LipSyncTest, TheMouthExpressionsTakeTheirOwnWeightTimesCPlusTheShapes) {
  Bind(std::vector<std::uint8_t>(8000, 0xC0), 8000);
  RunTo(700);
  const float* final = model_->expressionArrays[0];
  // c is 0 in speech: the mouth expressions show only the envelope.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(final[5 + k], S().lip.mouthWeight[k]) << k;
  // Without this, the comparison above would also hold if both sides were 0.
  EXPECT_GT(final[5], 0.0f);
}

TEST_F(LipSyncTest, AFlatEnvelopeFadesShapeZeroOutOverSegmentsOf2000) {
  Bind(std::vector<std::uint8_t>(8 * 6000, 0xC0), 8000);
  // Loudness of a steady byte after the filter settled: v / 255 x 0.5 / (1 - 0.7).
  const float settled = 0xC0 / 255.0f * 0.5f / 0.3f;
  // The gain cancels the filter's growth: 0.6 x 0.5 / 0.3 = 1, so a steady byte v gives a weight
  // of v / 255, here 192 / 255 = 0.753, before the fade.
  const float g = 0.6f;
  // The first segment begins at the first update in speech (e = 112, a = 12).
  RunTo(100 + 1900);
  const std::uint32_t first = S().lip.shape.start;
  EXPECT_EQ(first, 12u);
  EXPECT_EQ(S().lip.shape.span, 2000);
  EXPECT_EQ(S().lip.shape.current, 0);
  // Reads the current segment's start on each call, so the same formula still serves once the next
  // segment has begun. The weight falls from g x L to 0 over 2000 ms; at a = 1900, 1888 of them
  // have passed.
  const auto expected = [&](std::uint32_t a) {
    return g * settled * (1.0f - SineEase(static_cast<float>(a - S().lip.shape.start) / 2000.0f));
  };
  EXPECT_NEAR(S().lip.mouthWeight[0], expected(1900), 1e-3f);
  EXPECT_LT(S().lip.mouthWeight[0], g * settled * 0.05f);
  EXPECT_FLOAT_EQ(S().lip.mouthWeight[1], 0.0f);
  EXPECT_FLOAT_EQ(S().lip.mouthWeight[2], 0.0f);
  // The next segment starts at the first update 2000 ms later, back at g x L.
  RunTo(100 + 2500);
  EXPECT_GE(S().lip.shape.start, first + 2000);
  // Updates come every 16 ms, so the start is late by less than one frame: e = 2112 gives a =
  // 2012. At a = 2500 that segment is 488 ms old and still above 0.8 of its full weight.
  EXPECT_LT(S().lip.shape.start, first + 2016);
  EXPECT_NEAR(S().lip.mouthWeight[0], expected(2500), 1e-3f);
  EXPECT_GT(S().lip.mouthWeight[0], g * settled * 0.8f);
}

TEST_F(LipSyncTest, ShapeCodesChangeTheDrivenShapeAndCode3DrivesShape2) {
  // 1 byte a millisecond: shape 0 for 300 ms, then code 3.
  std::vector<std::uint8_t> env(1000, 0xC0);
  // 0xC0 and 0xC3 differ only in the low two bits, so the shape code changes from 0 to 3 while the
  // byte's size hardly does.
  for (std::size_t i = 300; i < env.size(); ++i) env[i] = 0xC3;
  Bind(env, 1000);
  At(100 + 10);  // a new segment at a = 10 scans to the change
  EXPECT_EQ(S().lip.shape.previous, 0);
  EXPECT_EQ(S().lip.shape.current, 2);
  // The change is at byte 300 and the segment starts at byte 10: 300 - 10 = 290.
  EXPECT_EQ(S().lip.shape.span, 290);
  // 190 of the 290 ms have passed, so shape 0 is still fading out while shape 2 grows.
  At(100 + 200);
  EXPECT_GT(S().lip.mouthWeight[2], 0.0f);
  EXPECT_GT(S().lip.mouthWeight[0], 0.0f);
  EXPECT_FLOAT_EQ(S().lip.mouthWeight[1], 0.0f);
  // Past the change no other code follows: the scan ends at the last byte.
  At(100 + 400);
  EXPECT_EQ(S().lip.shape.current, 2);
  // At a = 400 only 600 ms of data are left, yet with no change found the span is the full 2000
  // and not the time left.
  EXPECT_EQ(S().lip.shape.span, 2000);
  RunTo(1400);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipIdle);
}

TEST_F(LipSyncTest, SeekPlacesTheElapsedTimeOnTheNextUpdate) {
  Bind(std::vector<std::uint8_t>(16000, 0x80), 8000);  // 2000 ms
  At(300);
  // Progress counts the speech alone, so 0.25 of 2000 ms plus the lead-in of 100 gives an elapsed
  // time of 600.
  FaceRigSeekLipSync(model_, 0.25f);
  At(310);
  // The 10 ms since the last update are not added: the seek sets the time at this update, and
  // counting goes on from there.
  EXPECT_EQ(S().lip.elapsed, 600u);
  EXPECT_NEAR(FaceRigGetLipSyncProgress(model_), 0.25f, 1e-6f);
  At(410);
  EXPECT_EQ(S().lip.elapsed, 700u);
  FaceRigSeekLipSync(model_, 7.0f);  // clamped to the end
  At(420);
  EXPECT_EQ(S().lip.elapsed, 2100u);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipTail);
}

TEST_F(LipSyncTest, APauseHoldsInSpeechAndLastsOneUpdateInTheLeadIn) {
  Bind(std::vector<std::uint8_t>(8000, 0x81), 8000);
  At(40);
  FaceRigPauseLipSync(model_);
  At(60);
  // The time is held for this update only. The next one shows 70, not 50, so the clock catches up
  // and the pause shifts nothing.
  EXPECT_EQ(S().lip.elapsed, 40u);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipLeadIn);
  At(70);
  EXPECT_EQ(S().lip.elapsed, 70u);

  RunTo(500);
  FaceRigPauseLipSync(model_);
  const float progress = FaceRigGetLipSyncProgress(model_);
  const float mouth[3] = {S().lip.mouthWeight[0], S().lip.mouthWeight[1], S().lip.mouthWeight[2]};
  // 2000 lies beyond the 1400 at which this lip sync would have ended without the pause, so the
  // hold does not run out with face time.
  for (std::uint32_t e : {600u, 900u, 2000u}) {
    At(e);
    EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipPaused) << e;
    EXPECT_EQ(S().lip.elapsed, 500u) << e;
    EXPECT_FLOAT_EQ(FaceRigGetLipSyncProgress(model_), progress) << e;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(S().lip.mouthWeight[k], mouth[k]) << e;
  }
  FaceRigResumeLipSync(model_);
  At(2100);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipSpeaking);
  // Unlike in the lead-in, the paused time from 500 to 2100 is left out and counting goes on from
  // 500. A difference of 1 ms is tolerated.
  EXPECT_NEAR(static_cast<float>(S().lip.elapsed), 500.0f, 1.0f);
  At(2200);
  EXPECT_NEAR(static_cast<float>(S().lip.elapsed), 600.0f, 1.0f);
}

TEST_F(LipSyncTest, StopEndsAtOnceAndRefusedBindingsKeepTheRunningLipSync) {
  Bind(std::vector<std::uint8_t>(8000, 0x80), 8000);
  At(500);
  const Bytes good = Envelope(8000, 100, 0x80);
  struct Case {
    const char* what;
    int lead, tail;
    std::int32_t size, rate;
  };
  for (const Case& c : std::vector<Case>{{"lead-in 0", 0, 300, 100, 8000},
                                         {"tail 0", 100, 0, 100, 8000},
                                         {"no data", 100, 300, 0, 8000},
                                         {"byte rate 0", 100, 300, 100, 0}}) {
    // Each case starts from a good header and spoils one value, so each refusal has a single
    // cause.
    LipSyncBinding b{};
    BindLipSyncData(&b, good.data());
    b.dataSize = c.size;
    b.byteRate = c.rate;
    FaceRigBindLipSync(model_, &b, c.lead, c.tail);
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument) << c.what;
    // The refused data would last about 12 ms at most (100 bytes at 8000), so 1000 shows that the
    // running lip sync was kept.
    EXPECT_EQ(S().lip.duration, 1000) << c.what;
  }
  At(600);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipSpeaking);
  FaceRigStopLipSync(model_);
  At(610);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipStopped);
  EXPECT_FLOAT_EQ(S().lip.ownFactor, 1.0f);
  for (float w : S().lip.mouthWeight) EXPECT_FLOAT_EQ(w, 0.0f);
  // Past 1400 a run that was not stopped would be idle; a stopped one keeps its own mode.
  At(2000);
  EXPECT_EQ(FaceRigGetLipSyncMode(model_), kLipStopped);
}

TEST_F(LipSyncTest, MouthExpressionsMustLieWithinTheModel) {
  EXPECT_EQ(FaceRigSetMouthExpressions(model_, 1, 2, 3), 1);
  EXPECT_EQ(FaceRigSetMouthExpressions(model_, 1, 2, model_->expressionCount), -1);
  EXPECT_EQ(FaceRigSetMouthExpressions(model_, -1, 2, 3), -1);
  EXPECT_EQ(FaceRigSetMouthExpressions(nullptr, 1, 2, 3), -1);
  // The refused calls carried other values for the first or third index, so 1 and 3 here come from
  // the accepted call.
  EXPECT_EQ(S().lip.mouth[0], 1);
  EXPECT_EQ(S().lip.mouth[2], 3);
}

// ---- the registry ----

TEST(LipSyncRegistry, FindsALineByItsNameWithTheSuffix) {
  static const char kA[] = "a", kB[] = "b";
  LipSyncPlayer p;
  EXPECT_EQ(p.FindData("n98sys096010"), nullptr);  // nothing registered
  // The third argument picks the suffix: 1 gives ".env", while the call with 0 further down finds
  // a name ending in ".lsd".
  p.Register({kA, kB}, {"n98sys096000.env", "n98sys096010.env"}, 1, 0);
  EXPECT_TRUE(p.HasTables());
  EXPECT_STREQ(p.Suffix(), ".env");
  EXPECT_EQ(p.FindData("n98sys096010"), kB);
  EXPECT_EQ(p.FindData("n98sys096000"), kA);
  // The lookup appends the suffix itself, so a name that already has it ends in it twice and
  // matches nothing.
  EXPECT_EQ(p.FindData("n98sys096010.env"), nullptr);
  EXPECT_EQ(p.FindData("N98SYS096010"), nullptr);  // case-sensitive
  EXPECT_EQ(p.FindData(nullptr), nullptr);
  p.Register({kA}, {"n98sys096000.lsd"}, 0, 0);
  EXPECT_EQ(p.FindData("n98sys096000"), kA);
  p.FreeTables();
  EXPECT_EQ(p.FindData("n98sys096000"), nullptr);
  p.Reset();
  EXPECT_FALSE(p.HasTables());
}

TEST(LipSyncRegistry, NamesWithoutRoomForTheSuffixAndEntriesPastTheTableAreNotFound) {
  static const char kData[] = "d";
  std::vector<std::string> names;
  std::vector<const void*> data;
  for (int i = 0; i < kLipSyncTableSize + 5; ++i) {
    names.push_back("l" + std::to_string(i) + ".env");
    data.push_back(kData);
  }
  names.push_back(std::string(27, 'x') + ".env");  // 31 characters: the longest key
  data.push_back(kData);
  names.push_back(std::string(28, 'y') + ".env");
  data.push_back(kData);
  // Collected only after the list is complete, because a growing vector moves its strings and
  // earlier pointers would no longer hold.
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  LipSyncPlayer p;
  p.Register(data, pointers, 1, 0);
  EXPECT_EQ(p.FindData("l0"), kData);
  EXPECT_EQ(p.FindData("l2999"), kData);
  EXPECT_EQ(p.FindData("l3000"), nullptr);
  EXPECT_EQ(p.FindData(std::string(27, 'x').c_str()), nullptr);  // past the table too
  EXPECT_EQ(p.FindData(std::string(28, 'y').c_str()), nullptr);  // no room for ".env"

  // A start index shifts the table: the last names fall off its end.
  LipSyncPlayer q;
  // "a" takes the last slot, and "b" would need the one after it.
  q.Register({kData, kData}, {"a.env", "b.env"}, 1, kLipSyncTableSize - 1);
  EXPECT_EQ(q.FindData("a"), kData);
  EXPECT_EQ(q.FindData("b"), nullptr);
}

class LipSyncCatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap is shared by the whole process, so only a test that found it not ready starts it,
    // and only that one releases it.
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    CatShareTableClear();
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    area_ = GetMemoryAreaManager().GetArea("LIPSYNC_TEST");
  }
  void TearDown() override {
    // Taken down in reverse: the assets, then the area they were loaded into, then the heap.
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("LIPSYNC_TEST");
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }
  bool ownsHeap_ = false;
  CCatAsset pool_;
  MemoryArea* area_ = nullptr;
};

TEST_F(LipSyncCatTest, EveryEnvelopeOfTheCatIsRegisteredAndBadOnesAreFoundAsNothing) {
  CatWriter w;
  Bytes bad = Envelope(100, 10, 0x40);
  // The whole file has 44 + 10 = 54 bytes; cut to 50 it keeps a header that claims more data than
  // is there. It is added between two good entries, so loading must go on past it.
  bad.resize(50);
  w.Add(kCatParamTables, "v_kai_001.env", Envelope(100, 10, 0x40));
  w.Add(kCatParamTables, "v_kai_002.env", bad);
  w.Add(kCatParamTables, "v_kai_003.env", Envelope(100, 20, 0x41));
  const Bytes image = w.Build();
  CatSlot* cat = pool_.GetCat("LIPSYNC");
  ASSERT_TRUE(CatLoadFromMemory("lip.cat", cat, area_, image.data(), image.size()));
  LipSyncPlayer p;
  EXPECT_FALSE(p.LoadFromCat(nullptr));
  ASSERT_TRUE(p.LoadFromCat(cat));
  const void* a = p.FindData("v_kai_001");
  const void* c = p.FindData("v_kai_003");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(p.FindData("v_kai_002"), nullptr);
  LipSyncBinding b{};
  // Length and byte value differ from the first entry's, which shows that the third name leads to
  // its own data despite the refused one before it.
  BindLipSyncData(&b, c);
  EXPECT_EQ(b.dataSize, 20);
  EXPECT_EQ(b.data[0], 0x41);
  p.FreeTables();
  p.Reset();
}

}  // namespace
