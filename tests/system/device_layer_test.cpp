/*
 * Exercises the render device layer against a device whose calls are recorded as text lines:
 * creation and its fallbacks, the shared index buffers, the vertex ring, the reset after a mode
 * change or a loss, and textures built from memory. Two further groups need no device fixture: the
 * choice of a display mode from a faked query, and the recover list at program exit. Calls() hands
 * over the lines gathered so far and empties the record, so a test drains it before the step it
 * wants to observe. The creation and query hooks outlive a test, so each one is set back to
 * nullptr after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "core/config.h"
#include "graphics/ctexture.h"
#include "system/recording_device.h"

using Lines = std::vector<std::string>;

namespace {

// A 4x4 uncompressed DDS image (A8R8G8B8, one level).
std::vector<std::uint8_t> SmallDds() {
  // 128 bytes come before the pixels, the magic number and the header together; 4 x 4 pixels of 4
  // bytes give the other 64, which stay zero.
  std::vector<std::uint8_t> d(128 + 64, 0);
  // Offsets count from the start of the file, so they are 4 higher than the offsets within the DDS
  // header, which follows the 4-byte magic number.
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put(0, 0x20534444);
  put(4, 124);
  put(8, 0x1007);
  put(12, 4);
  put(16, 4);
  put(76, 32);
  put(80, 0x41);  // RGB with alpha
  put(88, 32);
  // The channel masks in the order red, green, blue, alpha; together with the 32 bits per pixel
  // they make the loader report A8R8G8B8.
  put(92, 0xFF0000);
  put(96, 0xFF00);
  put(100, 0xFF);
  put(104, 0xFF000000u);
  return d;
}

}  // namespace

class DeviceLayer : public RecordingDeviceTest {};

TEST_F(DeviceLayer, CreationBuildsBuffersAndTheGameTargetAtTheBackBufferSize) {
  // The fixture has already created a device at its own size, so that one must go before the new
  // back-buffer size can show in the creation calls.
  ReleaseRenderDevice();
  SetBackBufferSize(1280, 720);
  ASSERT_EQ(CreateRenderDevice(), 0);
  const Lines calls = Calls();
  DeviceTexture* target = GetGameTargetTexture();
  DeviceTexture* depth = GetGameDepthTexture();
  ASSERT_TRUE(target->texture && target->surface && depth->texture && depth->surface);
  EXPECT_TRUE(Has(calls, "CreateTexture " + Id(target->texture) + " 1280x720 levels 1 format 21 usage 0x1"));
  EXPECT_TRUE(Has(calls, "CreateTexture " + Id(depth->texture) + " 1280x720 levels 1 format 75 usage 0x2"));
  // 65536 bytes hold 32768 indices of 16 bits each.
  EXPECT_TRUE(Has(calls, "CreateBuffer " + Id(GetQuadIndexBuffer()) + " index16 65536"));
  EXPECT_TRUE(Has(calls, "SetRenderState SCISSORTESTENABLE 0"));
  EXPECT_TRUE(Has(calls, "SetRenderState POINTSPRITEENABLE 1"));
  EXPECT_EQ(target->kind, kTextureRenderTarget);
  EXPECT_EQ(target->height, 720u);
  EXPECT_EQ(GetCreationWidth(), 1280);
  EXPECT_EQ(GetCurrentGameDepthSurface(), depth->surface);
}

TEST_F(DeviceLayer, IndexBuffersHoldSequentialAndQuadIndices) {
  void* p = nullptr;
  ASSERT_EQ(GetSequentialIndexBuffer()->Lock(0, 0, &p, gfx::kLockReadOnly), gfx::kOk);
  const auto* seq = static_cast<const std::uint16_t*>(p);
  EXPECT_EQ(seq[0], 0);
  EXPECT_EQ(seq[32767], 32767);
  GetSequentialIndexBuffer()->Unlock();
  ASSERT_EQ(GetQuadIndexBuffer()->Lock(0, 0, &p, gfx::kLockReadOnly), gfx::kOk);
  const auto* q = static_cast<const std::uint16_t*>(p);
  // Two triangles per quad sharing the edge 1-2, so a quad's corners lie in the ring in strip
  // order.
  const std::uint16_t first[6] = {0, 1, 2, 2, 1, 3};
  EXPECT_EQ(std::memcmp(q, first, sizeof first), 0);
  // The buffer's 32768 indices hold 5461 whole quads of 6, so the last quad is number 5460: its
  // indices start at 32760 and its vertices at 21840. Two entries, 32766 and 32767, are left over.
  const std::uint16_t last_base = 4 * 5460;
  EXPECT_EQ(q[5460 * 6 + 0], last_base);
  EXPECT_EQ(q[5460 * 6 + 5], last_base + 3);
  EXPECT_EQ(q[32766], 0) << "past 5461 quads nothing is filled";
  GetQuadIndexBuffer()->Unlock();
}

namespace {
// The creation hook receives only the description and the result, so the fakes report what they
// saw through these globals.
int g_refused_attempts;
gfx::DeviceType g_came_up_type;
std::uint32_t g_came_up_behaviour;
// Refuses by the vertex processing flag, not by device type, so the second attempt, still on Hal
// but with software processing, gets through.
std::unique_ptr<gfx::Device> RefuseHardware(const gfx::DeviceDesc& d, gfx::Result* r) {
  if (d.behaviour & gfx::kCreateHardwareVertexProcessing) {
    ++g_refused_attempts;
    *r = gfx::kErrNotAvailable;
    return nullptr;
  }
  g_came_up_type = d.type;
  g_came_up_behaviour = d.behaviour;
  return gfx::Device::Create(d, r);
}
// Refuses the type whatever the flags, which uses up both Hal attempts, hardware and software,
// before Ref is tried.
std::unique_ptr<gfx::Device> RefuseHal(const gfx::DeviceDesc& d, gfx::Result* r) {
  if (d.type == gfx::DeviceType::Hal) {
    ++g_refused_attempts;
    *r = gfx::kErrNotAvailable;
    return nullptr;
  }
  g_came_up_type = d.type;
  g_came_up_behaviour = d.behaviour;
  return gfx::Device::Create(d, r);
}
std::unique_ptr<gfx::Device> RefuseAll(const gfx::DeviceDesc&, gfx::Result* r) {
  ++g_refused_attempts;
  *r = gfx::kErrNotAvailable;
  return nullptr;
}
}  // namespace

TEST_F(DeviceLayer, CreationFallsBackToSoftwareThenReference) {
  struct Case {
    DeviceCreateFn fn;
    int refused;
    int result;
    gfx::DeviceType type;
  };
  // The refusals count the steps of the chain: Hal with hardware processing, Hal with software
  // processing, then Ref. When all three are refused, creation returns -1.
  const Case cases[] = {
      {RefuseHardware, 1, 0, gfx::DeviceType::Hal},
      {RefuseHal, 2, 0, gfx::DeviceType::Ref},
      {RefuseAll, 3, -1, gfx::DeviceType::Ref},
  };
  for (const Case& c : cases) {
    ReleaseRenderDevice();
    g_refused_attempts = 0;
    SetDeviceCreateForTest(c.fn);
    EXPECT_EQ(CreateRenderDevice(), c.result);
    SetDeviceCreateForTest(nullptr);
    EXPECT_EQ(g_refused_attempts, c.refused);
    // When every attempt is refused, the globals still hold the values of the case before, so they
    // are checked only after a success.
    if (c.result == 0) {
      EXPECT_EQ(g_came_up_type, c.type);
      EXPECT_TRUE(g_came_up_behaviour & gfx::kCreateSoftwareVertexProcessing);
      EXPECT_TRUE(g_came_up_behaviour & gfx::kCreateMultithreaded);
    }
  }
  // The last case leaves no device behind; creating one here shows that a total failure does not
  // block a later attempt.
  ASSERT_EQ(CreateRenderDevice(), 0);
}

TEST_F(DeviceLayer, VertexRingRefusesALockThatDoesNotFit) {
  VertexRingLock lock;
  LockVertexRing(1024, lock);
  ASSERT_NE(lock.data, nullptr);
  EXPECT_EQ(lock.offset, 0u);
  lock.buffer->Unlock();
  // Asks for exactly the bytes that remain: a lock that ends right at the end of the buffer still
  // fits.
  LockVertexRing(kVertexRingBytes - 1024, lock);
  ASSERT_NE(lock.data, nullptr);
  EXPECT_EQ(lock.offset, 1024u);
  lock.buffer->Unlock();
  EXPECT_EQ(GetVertexRingOffset(), kVertexRingBytes);
  // Clears the count so that the single error expected below can only come from the refused lock.
  LogResetErrorCount();
  LockVertexRing(36, lock);
  EXPECT_EQ(lock.data, nullptr) << "the frame's buffer is full";
  EXPECT_EQ(GetVertexRingOffset(), kVertexRingBytes);
  EXPECT_EQ(LogErrorCount(), 1u);
  // The next frame starts on the other buffer at offset 0.
  gfx::VertexBuffer* first = lock.buffer;
  AdvanceVertexRing();
  LockVertexRing(36, lock);
  ASSERT_NE(lock.data, nullptr);
  EXPECT_NE(lock.buffer, first);
  EXPECT_EQ(lock.offset, 0u);
  lock.buffer->Unlock();
  const Lines calls = Calls();
  // The first lock of a frame discards the buffer's old contents, and the update covers only the
  // 36 bytes locked.
  EXPECT_TRUE(Has(calls, "UpdateBuffer " + Id(lock.buffer) + " 0 36 discard"));
}

TEST_F(DeviceLayer, ResetRecreatesEveryListedTextureAtTheNewBackBufferSize) {
  DeviceTexture rt1, rt2, image;
  ASSERT_TRUE(CreateRenderTargetTexture(&rt1, 960, 544, 0));
  ASSERT_TRUE(CreateRenderTargetTexture(&rt2, 256, 256, 0));
  const std::vector<std::uint8_t> dds = SmallDds();
  ASSERT_TRUE(CreateTextureFromMemory(&image, dds.data(), static_cast<std::uint32_t>(dds.size())));
  for (DeviceTexture* t : {&rt1, &rt2, &image}) CRecoverResourceManager::Instance().Add(t);
  // The ids are taken now because the reset replaces the texture objects, and the Destroy lines
  // name the old ones.
  const std::string old_ids[3] = {Id(rt1.texture), Id(rt2.texture), Id(image.texture)};
  const std::string old_target = Id(GetGameTargetTexture()->texture);
  FrameBegin();  // binds the game target and depth, as a running frame does
  FrameEndScene();
  Calls();

  DisplayModeRecord rec;
  // Filling the record from the current mode first leaves the fields that are not changed here at
  // their present values.
  ReadDisplayMode(&rec);
  EXPECT_EQ(rec.width, 960);
  rec.width = 1280;
  rec.height = 720;
  ClearQuitRequest();
  EXPECT_EQ(ResetRenderDevice(rec), 0);
  EXPECT_FALSE(IsQuitRequested());
  const Lines calls = Calls();
  for (const std::string& id : old_ids) EXPECT_TRUE(Has(calls, "Destroy " + id)) << id;
  EXPECT_TRUE(Has(calls, "Destroy " + old_target));
  EXPECT_TRUE(Has(calls, "Reset 1280x720 windowed 0"));
  // Both listed render targets come back at the new back-buffer size, whatever their old size.
  for (DeviceTexture* t : {&rt1, &rt2}) {
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->texture->width(), 1280u);
    EXPECT_EQ(t->texture->height(), 720u);
    EXPECT_EQ(t->height, 720u);
  }
  // The image is rebuilt from its DDS bytes, so it keeps its own 4 x 4 size. The entry points at
  // those bytes, so dds has to live past the reset.
  ASSERT_NE(image.texture, nullptr);
  EXPECT_EQ(image.texture->width(), 4u);
  EXPECT_EQ(GetGameTargetTexture()->texture->width(), 1280u);
  EXPECT_EQ(GetGameDepthTexture()->texture->height(), 720u);
  EXPECT_EQ(GetScreenWidth(), 1280);
  for (DeviceTexture* t : {&rt1, &rt2, &image}) ReleaseDeviceTexture(t);
}

TEST_F(DeviceLayer, FailedResetEndsTheProgramButStillRebuilds) {
  // A default-pool texture that is not in the recover list keeps the device from resetting.
  DeviceTexture stray;
  ASSERT_TRUE(CreateRenderTargetTexture(&stray, 64, 64, 0));
  ClearQuitRequest();
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  rec.screen_type = 1;
  // The result is 0 even though the device could not reset; the failure shows only in the quit
  // request, while the new screen mode is taken over and the buffers are built again.
  EXPECT_EQ(ResetRenderDevice(rec), 0);
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_TRUE(IsPresentFullScreen());
  EXPECT_NE(GetGameTargetTexture()->texture, nullptr);
  EXPECT_NE(GetQuadIndexBuffer(), nullptr);
  ReleaseDeviceTexture(&stray);
  // The quit request outlives the test, so it is cleared for those that follow.
  ClearQuitRequest();
}

TEST_F(DeviceLayer, CanResetWaitsWhileTheDeviceIsLost) {
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  EXPECT_TRUE(CanResetDevice(rec)) << "a mode change without a loss";
  rec.device_lost = 1;
  // Passing false leaves the device lost and not yet ready for a reset, the state in which the
  // caller has to keep waiting.
  GetRenderDevice()->SimulateDeviceLoss(false);
  EXPECT_FALSE(CanResetDevice(rec));
  GetRenderDevice()->SetDeviceResettable(true);
  EXPECT_TRUE(CanResetDevice(rec));
  EXPECT_EQ(ResetRenderDevice(rec), 0);
  EXPECT_EQ(GetRenderDevice()->TestCooperativeLevel(), gfx::kOk);
}

TEST_F(DeviceLayer, TextureFromMemoryRefusesBadImagesAndFilledEntries) {
  const std::vector<std::uint8_t> dds = SmallDds();
  DeviceTexture t;
  LogResetErrorCount();
  // 100 bytes end inside the 128 that come before the pixels.
  EXPECT_FALSE(CreateTextureFromMemory(&t, dds.data(), 100)) << "cut short";
  EXPECT_EQ(LogErrorCount(), 1u);
  ASSERT_TRUE(CreateTextureFromMemory(&t, dds.data(), static_cast<std::uint32_t>(dds.size())));
  EXPECT_EQ(t.kind, kTextureImage);
  EXPECT_EQ(t.format, gfx::Format::A8R8G8B8);
  // The entry keeps the caller's pointer rather than a copy, so the bytes must stay valid as long
  // as the entry may be rebuilt.
  EXPECT_EQ(t.image, dds.data());
  EXPECT_FALSE(CreateTextureFromMemory(&t, dds.data(), static_cast<std::uint32_t>(dds.size())))
      << "an entry that already holds a texture";
  ReleaseDeviceTexture(&t);
}

namespace {
gfx::DisplayInfo g_info;
bool FakeQuery(gfx::DisplayInfo* out) {
  *out = g_info;
  return true;
}
bool FailingQuery(gfx::DisplayInfo*) { return false; }
}  // namespace

TEST(ProbeDisplay, PicksTheScreenModeElseTheWidestWithTheHighestRefresh) {
  using M = gfx::DisplayMode;
  const auto X = gfx::Format::X8R8G8B8;
  struct Case {
    const char* what;
    std::vector<M> modes;
    int w, h, r;
  };
  // An exact match needs the screen's size and the desktop's 60 Hz: the first case passes over
  // both the wider 2560 mode and the 75 Hz one. In the third case 1920x1080 is listed only at 75
  // Hz, so the general rule decides: 75 beats 60, and of the two modes at 75 the one listed first
  // stays.
  const Case cases[] = {
      {"exact screen mode at the desktop rate",
       {{2560, 1440, 144, X}, {1920, 1080, 60, X}, {1920, 1080, 75, X}},
       1920,
       1080,
       60},
      {"widest wins without the exact mode",
       {{1280, 720, 60, X}, {2560, 1080, 50, X}, {1920, 1200, 60, X}},
       2560,
       1080,
       50},
      {"equal width: higher refresh, height ignored",
       {{1920, 1200, 60, X}, {1920, 1080, 75, X}, {1920, 1440, 75, X}},
       1920,
       1080,
       75},
      {"no modes keeps the defaults", {}, 640, 480, 60},
  };
  for (const Case& c : cases) {
    g_info = gfx::DisplayInfo{};
    g_info.desktop = {1920, 1080, 60, X};
    g_info.screen_width = 1920;
    g_info.screen_height = 1080;
    g_info.modes = c.modes;
    SetDisplayQueryForTest(FakeQuery);
    EXPECT_EQ(ProbeDisplay(), 0) << c.what;
    EXPECT_EQ(GetProbedWidth(), c.w) << c.what;
    EXPECT_EQ(GetProbedHeight(), c.h) << c.what;
    EXPECT_EQ(GetProbedRefresh(), c.r) << c.what;
  }
  SetDisplayQueryForTest(FailingQuery);
  EXPECT_EQ(ProbeDisplay(), -1);
  SetDisplayQueryForTest(nullptr);
}

// A texture set that is a static object leaves the recover list from its
// destructor at exit, whatever the order in which static objects go.
TEST(RecoverList, StaticTextureSetsMayLeaveItAtExit) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The block runs in a child process, so the exit and the destructors of static objects happen
  // there. A crash in a destructor would end the child without exit code 0 and fail the test.
  EXPECT_EXIT(
      {
        static CTexture set;  // made before the list: destroyed after it
        set.Init();
        set.Allocate("exit", 2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
