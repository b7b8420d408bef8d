// The effect instance pool over the effect runtime: registration, preloads,
// starts and reuse, stops, placement, pause and hide, the draw passes and the
// memory the runtime takes from the arenas.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_instance.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_fixture.h"
#include "graphics/effect_pool.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

// An endless effect: one point-sprite node emitting every unit, each element
// living 30 units.
std::vector<std::uint8_t> EndlessPoints() {
  // The blob is made with the effect writer, so the tests need no asset files. An endless interval
  // keeps the effect running until a stop ends it, which lets the stop tests tell a requested end
  // from a natural one.
  fx_tree_fixture::Emission m;
  m.interval_endless = true;
  m.life = 30;
  fx_tools::Effect e;
  e.root.children.push_back(fx_tree_fixture::Node(4, m));
  const Bytes b = fx_tools::WriteEffectData(e);
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// The pool is reached through static calls alone, so its state outlives a test object. The fixture
// sets it up before each test and shuts it down after. Arena 1 is the selected one, and two
// effects, "spark" and "warm", are registered before the test body runs.
class EffectPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 16 spare bytes pay for Aligned, which may move the base up by as much as 15 and must
    // still leave kArena0 bytes behind it.
    memory_.assign(kArena0 + 16, 0);
    arena1_.assign(kArena1 + 16, 0);
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 64;
    d.present.back_buffer_height = 64;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    EffectPoolConfig c{};
    c.device = device_.get();
    // These differ from the 64 by 64 device on purpose or not, but the scene viewport follows
    // them: PassEnvironment expects a width of 960.
    c.back_buffer_width = 960;
    c.back_buffer_height = 544;
    c.arena0_base = Aligned(memory_);
    c.arena0_size = kArena0;
    c.arena0_records = 8000;
    ASSERT_TRUE(EffectInstancePool::Init(c));
    // Init has to come first, since it sets up the pool that the second arena is attached to.
    ASSERT_TRUE(EffectInstancePool::AttachArena(1, 0, Aligned(arena1_), kArena1, 20000));
    // From here on preloads take their slots and memory from arena 1, which
    // RuntimeMemoryComesFromTheCurrentArena relies on.
    EffectInstancePool::SelectArena(1, 1);
    EffectInstancePool::SetPrewarmList(kPrewarm);
    EffectInstancePool::SetInstanceCallback(nullptr);
    spark_ = EndlessPoints();
    // Same content as spark_, so a difference in behaviour between the two comes from the effect
    // key and the pre-warm list, not from the data.
    warm_ = EndlessPoints();
    // The pool hands back this very pointer in FindEffectData, so the vectors must keep their
    // storage until Shutdown. Resizing them in a test would leave the pool with a stale address.
    ASSERT_TRUE(
        EffectInstancePool::RegisterEffectData("spark", static_cast<std::uint32_t>(spark_.size()), spark_.data()));
    ASSERT_TRUE(EffectInstancePool::RegisterEffectData("warm", static_cast<std::uint32_t>(warm_.size()), warm_.data()));
  }
  // Runs before the fixture's members are destroyed, so the arenas, the effect data and the device
  // still exist while the pool lets go of them.
  void TearDown() override { EffectInstancePool::Shutdown(); }

  // Rounds the address up to a multiple of 16: 0x1008 + 15 = 0x1017, which divides and multiplies
  // back to 0x1010. An address already aligned stays as it is.
  static void* Aligned(std::vector<std::uint8_t>& v) {
    return reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(v.data()) + 15) / 16 * 16);
  }
  // The defaults are filled in first and the fields set after, or they would be overwritten. With
  // protect at 1, a stop without force leaves the effect running.
  static EffectStartRecord Record(int key, std::uint8_t protect = 0) {
    EffectStartRecord r;
    InitEffectStartRecord(&r);
    r.head.effect_key = key;
    r.head.draw_order = 16;
    r.protect = protect;
    return r;
  }
  // The slot is used unchecked, so pass a handle that a successful Start returned.
  static FxInstance* Instance(EffectHandle h) { return EffectInstancePool::GetSlot(h)->instance; }
  // The effect time an instance has played, in units.
  static float Played(EffectHandle h) {
    // The runtime counts in ticks. The cast comes before the division so that part units such as
    // 1.5 survive.
    return static_cast<float>(FxTreeOf(&FxGetInstanceInternal(Instance(h))->parse)->elapsed) / kFxTicksPerUnit;
  }
  // The position the instance's last update placed it at.
  static const float* Position(EffectHandle h) { return FxGetInstanceInternal(Instance(h))->placement + 12; }

  static constexpr std::uint32_t kArena0 = 0x380000;
  static constexpr std::uint32_t kArena1 = 0x1000000;  // room for an instance in every slot
  static constexpr std::int32_t kPrewarm[3] = {72, 60, -1};
  static constexpr std::uint8_t kData[4] = {1, 2, 3, 4};
  std::vector<std::uint8_t> memory_, arena1_, spark_, warm_;
  std::unique_ptr<gfx::Device> device_;
};

TEST_F(EffectPoolTest, ResourcesAreFoundByExactName) {
  // A taken name is refused and the first data stays, as the next lookup shows.
  EXPECT_FALSE(EffectInstancePool::RegisterEffectData("spark", 4, kData)) << "already present";
  EXPECT_EQ(EffectInstancePool::FindEffectData("spark"), spark_.data());
  // The id is the number given as the second argument at registration, here the blob's size. An
  // unknown name gives 0.
  EXPECT_EQ(EffectInstancePool::FindEffectDataId("spark"), spark_.size());
  EXPECT_EQ(EffectInstancePool::FindEffectData("Spark"), nullptr);
  EXPECT_TRUE(EffectInstancePool::UnregisterEffectData("spark"));
  EXPECT_EQ(EffectInstancePool::FindEffectDataId("spark"), 0u);

  // Made-up addresses: the test compares these pointers and never reads through them.
  auto* t1 = reinterpret_cast<gfx::Texture*>(0x1000);
  auto* t2 = reinterpret_cast<gfx::Texture*>(0x2000);
  EXPECT_EQ(EffectInstancePool::TextureCount(), 0);
  ASSERT_TRUE(EffectInstancePool::RegisterTexture("tex_a", t1));
  EXPECT_FALSE(EffectInstancePool::RegisterTexture("tex_a", t2));
  EXPECT_EQ(EffectInstancePool::FindTexture("Empty"), nullptr) << "the free records are no texture";
  ASSERT_TRUE(EffectInstancePool::OverrideTexture("tex_a", t2));
  EXPECT_EQ(EffectInstancePool::FindTexture("tex_a")->current, t2);
  EXPECT_EQ(EffectInstancePool::FindTexture("tex_a")->own, t1);
  // The runtime sees the override at acquire and at draw time.
  FxTextureRequest acquire{"tex_a", 0, nullptr, nullptr};
  FxGetHostCallbacks().texture_acquire(&acquire);
  EXPECT_EQ(acquire.texture, t2);
  EXPECT_TRUE(EffectInstancePool::RestoreTexture("tex_a"));
  // The request still carries t2 from the acquire. The callback goes back to the record and puts
  // in its present texture, so a restore reaches users that acquired during the override.
  FxDrawTextureRequest draw{0, acquire.record, t2};
  FxGetHostCallbacks().draw_texture(&draw);
  EXPECT_EQ(draw.texture, t1);
  EXPECT_FALSE(EffectInstancePool::OverrideTexture("missing", t2));
  // All 1024 texture records, then no more.
  EffectInstancePool::ClearTextures();
  // "tex_a" had to be cleared first: with it in place one record fewer would be free, and "t1023"
  // would fail.
  for (int i = 0; i < 1024; ++i)
    ASSERT_TRUE(EffectInstancePool::RegisterTexture(("t" + std::to_string(i)).c_str(), t1)) << i;
  EXPECT_FALSE(EffectInstancePool::RegisterTexture("t1024", t1));
  // Freeing one record in the middle is enough for "t1024", refused a moment ago, to fit.
  EXPECT_TRUE(EffectInstancePool::UnregisterTexture("t5"));
  EXPECT_TRUE(EffectInstancePool::RegisterTexture("t1024", t1));
  EffectInstancePool::ClearTextures();
  EXPECT_EQ(EffectInstancePool::TextureCount(), 0);

  ASSERT_TRUE(EffectInstancePool::RegisterModel("BM_EFF_MODEL", 4, kData));
  FxDataRequest model{"BM_EFF_MODEL", nullptr, 0};
  FxGetHostCallbacks().model_acquire(&model);
  EXPECT_EQ(model.data, kData);
  EXPECT_EQ(model.size, 4u);
}

TEST_F(EffectPoolTest, PreloadedInstancesAreStartedReusedAndStopped) {
  // The fields are the effect key, the data name, the number of instances and the draw pass. The
  // result is how many instances were made.
  EXPECT_EQ(EffectInstancePool::Preload({5, "spark", 2, 0}), 2);
  EXPECT_EQ(EffectInstancePool::Preload({6, "no such effect", 1, 0}), 0) << "no data: no instance";
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 2);
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), kEffectSlotCount - 2);
  // Start makes no instance of its own: a key without a preloaded one yields -1.
  EXPECT_EQ(EffectInstancePool::Start(Record(6)), -1);
  const EffectHandle a = EffectInstancePool::Start(Record(5));
  const EffectHandle b = EffectInstancePool::Start(Record(5));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(EffectInstancePool::Start(Record(5)), -1) << "every preloaded instance runs";
  EXPECT_TRUE(EffectInstancePool::IsEffectPlaying(5));
  EXPECT_EQ(EffectInstancePool::GetEffectKey(a), 5);
  EXPECT_EQ(EffectInstancePool::GetEffectKey(4000), -1);
  // The result of a failed Start counts as finished, so a caller can poll it like a real handle.
  EXPECT_TRUE(EffectInstancePool::IsFinished(-1));

  // Mode 0 lets an ordinary effect finish by itself: it ends at the next update.
  EffectInstancePool::Stop(a, 0, 0);
  // The stop is just a request so far. The slot stays live until Update acts on it.
  EXPECT_FALSE(EffectInstancePool::IsFinished(a));
  EXPECT_EQ(Instance(a)->stop_request, 1);
  EffectInstancePool::Update(1.0f);
  EXPECT_TRUE(EffectInstancePool::IsFinished(a));
  EXPECT_EQ(EffectInstancePool::DrawCount(), 1);
  // The finished instance is started again, its stop request cleared.
  EXPECT_EQ(EffectInstancePool::Start(Record(5)), a);
  // With b still running, a was the one idle instance of key 5, hence the same handle. A request
  // left at 1 would end the new run at its next update.
  EXPECT_EQ(Instance(a)->stop_request, 0);
  EffectInstancePool::Stop(b, 1, 0);
  EXPECT_TRUE(EffectInstancePool::IsFinished(b)) << "mode 1 ends at once";
  EXPECT_EQ(EffectInstancePool::LiveCount(), 1);
  EffectInstancePool::Stop(b, 1, 0);  // a stop of a slot that is not running changes nothing
  EXPECT_EQ(EffectInstancePool::LiveCount(), 1);
}

TEST_F(EffectPoolTest, ProtectedAndPrewarmStops) {
  EffectInstancePool::Preload({72, "warm", 1, 0});
  EffectInstancePool::Preload({5, "spark", 1, 0});
  const EffectHandle warm = EffectInstancePool::Start(Record(72));
  const EffectHandle guarded = EffectInstancePool::Start(Record(5, 1));
  // No Update has run yet, so the two units come from Start itself. Key 72 is in kPrewarm, key 5
  // is not.
  EXPECT_EQ(Played(warm), 2.0f) << "a pre-warm effect is stepped twice at its start";
  EXPECT_EQ(Played(guarded), 0.0f);
  // The same mode 0 that lets an ordinary effect run on until the next update.
  EffectInstancePool::Stop(warm, 0, 0);
  EXPECT_TRUE(EffectInstancePool::IsFinished(warm)) << "a pre-warm effect ends at once";
  // The last argument is force. At 0 neither the single stop nor StopAll touches a protected
  // effect, even in mode 1.
  EffectInstancePool::Stop(guarded, 1, 0);
  EffectInstancePool::StopAll(1, 0);
  EXPECT_FALSE(EffectInstancePool::IsFinished(guarded)) << "protected without force";
  EffectInstancePool::StopByEffect(5, 1, 1);
  EXPECT_TRUE(EffectInstancePool::IsFinished(guarded));
}

TEST_F(EffectPoolTest, UserBlocksUpToSixtyFourBytes) {
  EffectInstancePool::Preload({5, "spark", 2, 0});
  std::uint8_t block[65];
  // The values run from 1 to 65, so no byte is 0 and one left uncopied in cleared storage would
  // show.
  for (int i = 0; i < 65; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
  EffectStartRecord r = Record(5);
  r.user_block = block;
  r.user_block_length = 64;
  const EffectHandle kept = EffectInstancePool::Start(r);
  const EffectInstanceSlot* s = EffectInstancePool::GetSlot(kept);
  // The slot points at its own copy, so the caller's block need not outlive Start.
  EXPECT_EQ(s->user_block, s->user_storage);
  EXPECT_EQ(std::memcmp(s->user_storage, block, 64), 0);
  r.user_block_length = 65;
  // One byte too many drops the whole block rather than cutting it to 64, and the effect starts
  // all the same.
  const EffectHandle dropped = EffectInstancePool::Start(r);
  EXPECT_EQ(EffectInstancePool::GetSlot(dropped)->user_block, nullptr);
  EXPECT_EQ(EffectInstancePool::GetSlot(dropped)->user_block_length, 0);
}

TEST_F(EffectPoolTest, PlacementPauseHideAndDrawOrder) {
  EffectInstancePool::Preload({5, "spark", 3, 0});
  EffectInstancePool::Preload({9, "spark", 1, 1});
  // One record serves all four starts, so each instance carries x = 7 and the colour 0.5 that the
  // checks below look for.
  EffectStartRecord r = Record(5);
  r.head.position[0] = 7;
  r.head.colour[1] = 0.5f;
  r.head.draw_order = -1;  // compared unsigned: last
  const EffectHandle last = EffectInstancePool::Start(r);
  r.head.draw_order = 3;
  const EffectHandle first = EffectInstancePool::Start(r);
  r.head.draw_order = 16;
  const EffectHandle hidden = EffectInstancePool::Start(r);
  r.head.effect_key = 9;
  const EffectHandle pass1 = EffectInstancePool::Start(r);

  Mat44 m = Mat44Identity();
  // Row 3 holds the translation, so this is y = 42, read back as Position()[1].
  m(3, 1) = 42;
  // The last argument chooses one-shot (1) or lasting (0).
  EffectInstancePool::SetPlacementMatrix(first, m, 1);
  EffectInstancePool::SetPlacementMatrix(last, m, 0);
  EffectInstancePool::Hide(hidden);
  EffectInstancePool::PauseAll();
  // Set while paused, the speed is kept and takes effect after ResumeAll.
  EffectInstancePool::SetSpeed(pass1, 2.0f);
  EffectInstancePool::Update(1.5f);
  EXPECT_EQ(Played(first), 0.0f) << "paused";
  // A paused instance is still placed by Update; only its time stands still.
  EXPECT_EQ(Position(first)[1], 42.0f);
  EXPECT_FALSE(EffectInstancePool::HasPlacementMatrix(first)) << "one-shot: used once";
  EXPECT_TRUE(EffectInstancePool::HasPlacementMatrix(last));
  EXPECT_EQ(Position(hidden)[0], 7.0f) << "placed by the start position";
  // The list holds both passes and the hidden instance too. By draw order it runs 3, 16, 16, -1.
  ASSERT_EQ(EffectInstancePool::DrawCount(), 4);
  EXPECT_EQ(EffectInstancePool::DrawListAt(0)->index, first);
  EXPECT_EQ(EffectInstancePool::DrawListAt(3)->index, last);

  EffectInstancePool::ResumeAll();
  EffectInstancePool::Update(1.5f);
  // Two updates of 1.5 have passed, but the paused one is not made up for. At speed 2 the other
  // instance gets 2 x 1.5 = 3.
  EXPECT_EQ(Played(first), 1.5f);
  EXPECT_EQ(Played(pass1), 3.0f) << "speed x step";
  EXPECT_EQ(Instance(first)->caller_matrix, nullptr) << "back on its start placement";
  EXPECT_EQ(Position(first)[1], 0.0f);
  EXPECT_NE(Instance(last)->caller_matrix, nullptr) << "the lasting placement matrix";
  EXPECT_EQ(Position(last)[1], 42.0f);
  // A new start clears the lasting placement.
  EffectInstancePool::Stop(last, 1, 0);
  // The other two instances of key 5 still run, so Start must take this slot again, and the check
  // sees whether its old matrix is gone.
  EXPECT_EQ(EffectInstancePool::Start(Record(5)), last);
  EXPECT_FALSE(EffectInstancePool::HasPlacementMatrix(last));

  // Hidden instances are updated but not drawn; each pass draws its own.
  for (EffectHandle h : {first, hidden, pass1}) Instance(h)->colour[1] = 9;
  EffectInstancePool::Update(1.0f);
  EffectInstancePool::DrawPass0();
  // The 9 is a marker. Drawing writes the start colour 0.5 over it, so a 9 that remains means the
  // pass did not draw that instance.
  EXPECT_EQ(Instance(first)->colour[1], 0.5f);
  EXPECT_EQ(Instance(hidden)->colour[1], 9.0f);
  EXPECT_EQ(Instance(pass1)->colour[1], 9.0f);
  EffectInstancePool::DrawPass1();
  EXPECT_EQ(Instance(pass1)->colour[1], 0.5f);
  EffectInstancePool::Show(hidden);
  EXPECT_EQ(EffectInstancePool::GetSlot(hidden)->flags & kEffectHidden, 0u);
}

TEST_F(EffectPoolTest, PassEnvironment) {
  EffectInstancePool::SetLightDirection(0, 0, 0);
  // Eight different values show which ones reach the scene: the last two, 7 and 8.
  const float fog[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EffectInstancePool::SetFog(fog);
  Mat44 view = Mat44Identity();
  view(3, 2) = -5;
  // The angle is given in radians and turned into degrees with 3.14 for pi: 1.57 x 180 / 3.14 =
  // 90. A more exact pi would give about 89.954 and miss the tolerance.
  EffectInstancePool::SetCamera3D(view, Mat44Identity(), 2.0f, 900.0f, 3.14f / 2);
  EffectInstancePool::DrawPass0();
  const FxSceneParams* s = FxGetSceneParams();
  EXPECT_EQ(s->light_direction[0], 1.0f) << "no direction becomes (1, 0, 0)";
  EXPECT_EQ(s->light_direction[1], 0.0f);
  EXPECT_EQ(s->fog[0], 7.0f);
  EXPECT_EQ(s->fog[1], 8.0f);
  EXPECT_NEAR(s->fov_degrees, 90.0f, 1e-4);
  EXPECT_EQ(s->far_plane, 900.0f);
  EXPECT_EQ(s->view(3, 2), -5.0f);
  EXPECT_EQ(s->viewport_width, 960.0f);
  // The direction is normalised: the length of (0, 3, 4) is 5, so y becomes 3 / 5 = 0.6.
  EffectInstancePool::SetLightDirection(0, 3, 4);
  EffectInstancePool::DrawPass1();
  EXPECT_NEAR(s->light_direction[1], 0.6f, 1e-6);
  // Pass 1 fills the same scene parameters from the 2D camera, so the 3D near plane of 2 set above
  // must not show here.
  EXPECT_EQ(s->near_plane, 1.0f) << "the 2D set's defaults";
  const int swap = EffectInstancePool::SwapFlag();
  EffectInstancePool::SwapFrame();
  EXPECT_NE(EffectInstancePool::SwapFlag(), swap);
}

TEST_F(EffectPoolTest, RuntimeMemoryComesFromTheCurrentArena) {
  EffectArena* arena1 = EffectInstancePool::GetArena(1);
  // Taken before the preload, as the mark that the arena must return to after ReleaseArena.
  const std::uint32_t before = arena1->used_bytes();
  ASSERT_EQ(EffectInstancePool::Preload({5, "spark", 10, 0}), 10);
  EXPECT_GT(arena1->used_bytes(), before);
  EXPECT_EQ(EffectInstancePool::GetSlot(EffectInstancePool::Start(Record(5)))->arena, 1);
  // Ten bytes aligned to 64, more than the 16 the arena base itself guarantees.
  FxHeapAllocRequest odd{10, 64, nullptr};
  FxGetHostCallbacks().heap0_alloc(&odd);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(odd.result) % 64, 0u);
  // This block was requested outside an instance, so the test frees it itself before the byte
  // counts are compared.
  FxHeapFreeRequest free_odd{odd.result};
  FxGetHostCallbacks().heap0_free(&free_odd);
  // Releasing the arena's slots gives their memory back.
  EffectInstancePool::ReleaseArena(1);
  EXPECT_EQ(arena1->used_bytes(), before);
  // One instance was still running: ReleaseArena takes it without a stop beforehand.
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 0);
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), kEffectSlotCount);
}

TEST_F(EffectPoolTest, APreloadWithEverySlotTakenIsRefused) {
  // Must exist before the preloads, so that the error is captured.
  LogCapture log;
  EXPECT_EQ(EffectInstancePool::Preload({5, "spark", kEffectSlotCount - 1, 0}), kEffectSlotCount - 1);
  // One slot is left for three instances: the one that fits is made and kept, the shortfall is
  // logged, and the result tells the caller how many there are.
  EXPECT_EQ(EffectInstancePool::Preload({6, "spark", 3, 0}), 1);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"spark", "slots"}));
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), 0);
  EffectInstancePool::ReleaseAll();
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), kEffectSlotCount);
}

}  // namespace
