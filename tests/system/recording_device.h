#pragma once
// A device-layer fixture on the recording backend: the device, its buffers and
// default textures exist, and the calls that reach the device can be read as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/render_state_cache.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "system/cvsync.h"

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    SetPresentFullScreen(0);
    CRecoverResourceManager::Instance().Clear();
    ASSERT_EQ(CreateRenderDevice(), 0);
    ResetFrameWords();
    InvalidateRenderStateCache();
    Calls();  // start from an empty log
  }
  void TearDown() override {
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    CRecoverResourceManager::Instance().Clear();
  }
  // The calls that reached the device since the last look.
  std::vector<std::string> Calls() { return GetRenderDevice()->TakeRecording(); }
  static std::string Id(const gfx::Resource* r) { return "#" + std::to_string(r->id()); }
  static bool Has(const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }
};
