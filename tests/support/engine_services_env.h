#pragma once
// The engine services a test binary's loads run on: the heap with its regions
// and named areas, the data roots, the worker pool and the file table. A
// binary registers it once:
//   const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/file_table.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/thread.h"

class EngineServicesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(CMemory::HeapInit());
    ASSERT_TRUE(MemoryAreasInit());
    InitDataRoots();
    WorkerPoolStart();
    FileTableInit();
  }
  void TearDown() override {
    FileTableShutdown();
    WorkerPoolStop();
    MemoryAreasRelease();
    CMemory::HeapRelease();
  }
};
