#pragma once
// The recording device under the HUD's unit tests, so that their draws run
// without a screen: the game heap when none is up yet and the device at the
// HUD's 960 by 544 back buffer, released in the reverse order.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/region.h"
#include "system/chardware.h"
#include "system/csystem.h"

class HudDeviceTest : public ::testing::Test {
 protected:
  // Callers return when this fails (ASSERT_NO_FATAL_FAILURE).
  void SetUpDevice() {
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
  }
  void TearDownDevice() {
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }

 private:
  bool ownsHeap_ = false;
};
