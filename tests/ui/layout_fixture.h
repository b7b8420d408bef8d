#pragma once
// The widget tests' fixture: the memory map, the recording device and the
// test cat (layout_sources.h) loaded and bound as a UI cat.
#include <gtest/gtest.h>

#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "lib/cat_memory_load.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "system/cvsync.h"
#include "ui/layout_sources.h"

namespace layout_test {

// Memory map, recording device and the test cat bound as a UI cat.
class LayoutFixture : public ::testing::Test {
 protected:
  // The cat the fixture loads; a fixture of other layouts gives its own.
  virtual Bytes MakeCat() { return BuildTestCat(); }

  void SetUp() override {
    // The binary's environment may have set the heap and memory map up already.
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    area_ = GetMemoryAreaManager().GetArea("UI_TEST");
    cat_ = pool_.GetCat("UITEST");
    image_ = MakeCat();
    ASSERT_TRUE(CatLoadFromMemory("uitest.cat", cat_, area_, image_.data(), image_.size()));
    ASSERT_TRUE(CatBindUiModels(cat_));
  }
  void TearDown() override {
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("UI_TEST");
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }

  Bytes image_;
  bool ownsHeap_ = false;
  CCatAsset pool_;
  MemoryArea* area_ = nullptr;
  CatSlot* cat_ = nullptr;
};

}  // namespace layout_test
