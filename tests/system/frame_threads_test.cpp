// The device used the way the frame loop uses it: a loading thread creates and
// releases resources, the drawing thread draws between hand-offs, and the first
// thread presents and resets. Run under ThreadSanitizer by ./x tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <thread>

#include "base/log.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/draw2d.h"
#include "system/recording_device.h"

namespace {

// Runs a loading, a drawing and a first thread against one recording device, then checks the call
// log by counting line prefixes. Two semaphores make the first and the drawing thread take turns,
// while the loader loops freely, even across resets. The fixture loads the shader bank and drains
// the log beforehand, so the final counts cover the test's own calls, read after both threads are
// joined.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

class FrameThreads : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    // Drops the bank's own compile calls from the log; otherwise the CompileShader count would
    // exceed shaders_made.
    Calls();
  }
  void TearDown() override {
    // The bank goes first because the base TearDown releases the device.
    ReleaseDemoShaderBank();
    RecordingDeviceTest::TearDown();
  }
};

TEST_F(FrameThreads, LoadDrawPresentAndResetRunTogether) {
  constexpr int kFrames = 60;
  std::atomic<bool> stop{false};
  std::atomic<int> shaders_made{0};
  LogResetErrorCount();
  SetPacingClockForTest(nullptr);
  SetFixedFrameStep(true);

  std::thread load([&] {
    gfx::Device* dev = GetRenderDevice();
    const char code[] = "void main() {}";
    while (!stop) {
      gfx::Texture* t = nullptr;
      gfx::VertexBuffer* vb = nullptr;
      gfx::Shader* s = nullptr;
      if (dev->CreateTexture(16, 16, 0, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t) == gfx::kOk) {
        gfx::LockedRect lr;
        if (t->LockRect(0, &lr, 0) == gfx::kOk) t->UnlockRect(0);
        t->Release();
      }
      if (dev->CreateVertexBuffer(4096, gfx::kUsageWriteOnly, gfx::Pool::Managed, &vb) == gfx::kOk) {
        void* p;
        if (vb->Lock(0, 64, &p, 0) == gfx::kOk) vb->Unlock();
        vb->Release();
      }
      // The size leaves out the literal's terminating zero.
      if (dev->CreatePixelShader(code, sizeof code - 1, &s) == gfx::kOk) {
        ++shaders_made;
        s->Release();
      }
    }
  });

  std::binary_semaphore go{0}, done{0};
  std::atomic<bool> disp_stop{false};
  std::thread disp([&] {
    for (;;) {
      go.acquire();
      // Checked right after waking, so the last release ends the thread without drawing a frame.
      if (disp_stop) return;
      RestoreFrameTarget(true);
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF000000u, 1, 0);
      Set2DDrawState(1);
      const Vertex36 v[4] = {{0, 0, 0, 0, 0, 1, 0, 0, 1},
                             {1, 0, 0, 1, 0, 1, 0, 0, 1},
                             {0, 1, 0, 0, 1, 1, 0, 0, 1},
                             {1, 1, 0, 1, 1, 1, 0, 0, 1}};
      for (int i = 0; i < 8; ++i) DrawVertices36(v, 4, false);
      ClearTargetRestored();
      done.release();
    }
  });

  int presents = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    FrameBegin();
    go.release();  // the frame hand-off
    // Blocks until the eight draws are submitted, so presenting and resetting never overlap the
    // drawing thread.
    done.acquire();
    PresentOffscreen();
    FrameEndScene();
    ASSERT_EQ(FramePresent(), 0);
    ++presents;
    // Hits frames 19, 39 and 59, hence three resets: to 1280x720, 960x544 and 1280x720 again.
    if (frame % 20 == 19) {
      // A display-mode change between hand-offs.
      DisplayModeRecord rec;
      ReadDisplayMode(&rec);
      rec.width = frame % 40 == 19 ? 1280 : 960;
      rec.height = frame % 40 == 19 ? 720 : 544;
      ResetRenderDevice(rec);
    }
  }
  // Set before the release: the drawing thread sleeps in acquire and must find the flag when it
  // wakes, or it would draw once more and join would hang.
  disp_stop = true;
  go.release();
  disp.join();
  stop = true;
  load.join();
  SetFixedFrameStep(false);

  const auto calls = Calls();
  EXPECT_EQ(Count(calls, "Present"), presents);
  EXPECT_EQ(Count(calls, "Reset "), 3);
  // With 60 frames of nine quads this is 540.
  EXPECT_EQ(Count(calls, "DrawIndexed 5 0 0 4 0 2"), kFrames * 9);  // eight draws and the present quad
  EXPECT_EQ(Count(calls, "CompileShader"), shaders_made.load()) << "the bank's shaders were made before";
  EXPECT_EQ(LogErrorCount(), 0u);
}
