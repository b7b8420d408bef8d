/*
 * Runs whole jobs on the loader that GetLoader() hands out, calling Step() until it stops
 * answering 0. A job is set up in a fixed order: Reset, SetPath, then at most one destination,
 * which is a caller's buffer, an allocator, or a cat slot with its memory area; with none, the
 * data lands in the loader's default buffer. The files are really written to a scratch directory,
 * and the checks cover the bytes read, the -1 of failed jobs and the blocks a cat leaves in its
 * area. The tests share one loader, so every job starts with Reset.
 */
#include "asset/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "asset_test_util.h"
#include "core/async_reader.h"
#include "core/memory_allocator.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "lib/cat_writer.h"

namespace {

// Step() answers 0 while a job is busy. The bound turns a job that never finishes into a returned
// 0, which fails the callers' checks for 1 or -1 instead of hanging the run.
int RunLoader(CLoader& loader) {
  for (int i = 0; i < 200000; ++i) {
    const int r = loader.Step();
    if (r != 0) return r;
  }
  return 0;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoaderBuffersInit();
    CatShareTableClear();
    pool.MakeBuffDefault(2);
    area = GetMemoryAreaManager().GetArea("LOADER_TEST");
  }
  void TearDown() override {
    // Loaded cats hold blocks of this area, so the pool releases them before the area is
    // destroyed.
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("LOADER_TEST");
  }
  ScratchDir dir;
  CCatAsset pool;
  MemoryArea* area = nullptr;
};

TEST_F(LoaderTest, WholeFileIntoBuffersOfEveryKind) {
  const std::string path = dir / "data.bin";
  std::vector<std::uint8_t> data(1000);
  // The pattern wraps every 256 bytes, so the last byte, at index 999, is 231.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  WriteFile(path, data);
  CLoader& loader = GetLoader();

  loader.Reset();
  loader.SetPath(path.c_str());
  ASSERT_EQ(RunLoader(loader), 1);  // default buffer
  EXPECT_EQ(loader.GetSize(), 1000);
  EXPECT_EQ(loader.GetData(), GetLoaderBuffer());
  EXPECT_EQ(std::memcmp(loader.GetData(), data.data(), 1000), 0);

  std::vector<std::uint8_t> exact(1000);
  loader.Reset();
  loader.SetPath(path.c_str());
  // A buffer of exactly the file's size is enough; the next test offers 99 bytes for a 100-byte
  // file and expects failure.
  loader.SetBuffer(exact.data(), 1000);
  ASSERT_EQ(RunLoader(loader), 1);
  EXPECT_EQ(exact, data);

  std::vector<std::uint8_t> store(4096);
  SeekAllocator allocator;
  allocator.Attach(store.data(), 4096);
  loader.Reset();
  loader.SetPath(path.c_str());
  loader.SetAllocator(&allocator);
  ASSERT_EQ(RunLoader(loader), 1);
  EXPECT_GE(static_cast<std::uint8_t*>(loader.GetData()), store.data());
  EXPECT_EQ(std::memcmp(loader.GetData(), data.data(), 1000), 0);
}

TEST_F(LoaderTest, FailedJobsAnswerFailureAndStayFailed) {
  const std::string path = dir / "data.bin", empty = dir / "empty.bin", big = dir / "big.bin";
  WriteFile(path, std::vector<std::uint8_t>(100, 1));
  WriteFile(empty, {});
  WriteFile(big, std::vector<std::uint8_t>(GetLoaderBufferSize() + 1, 2));
  std::vector<std::uint8_t> small(99);
  const std::string tooLong = dir.path() + "/" + std::string(300, 'l');
  struct Case {
    const char* what;
    std::string path;
    bool smallBuffer;
  } cases[] = {
      {"caller buffer one byte short", path, true},        {"empty file", empty, false},
      {"missing file", dir / "missing.bin", false},        {"default buffer too small", big, false},
      {"path longer than 255 characters", tooLong, false},
  };
  for (const auto& c : cases) {
    CLoader& loader = GetLoader();
    loader.Reset();
    loader.SetPath(c.path.c_str());
    if (c.smallBuffer) loader.SetBuffer(small.data(), 99);
    EXPECT_EQ(RunLoader(loader), -1) << c.what;
    EXPECT_EQ(loader.Step(), -1) << c.what;      // a failed job never turns busy again
    EXPECT_EQ(AsyncReaderState(), 0) << c.what;  // and left no file open
  }
}

TEST_F(LoaderTest, CatReadsOnlyTheSectionsItHas) {
  CatWriter w;
  w.Add(kCatModels, "", Bytes(40, 1));
  w.Add(kCatParamTables, "", Bytes(24, 9));
  const std::string path = dir / "two.cat";
  WriteFile(path, w.Build());
  CatSlot* slot = pool.GetCat("TWO");
  CLoader& loader = GetLoader();
  loader.Reset();
  loader.SetPath(path.c_str());
  loader.SetCat(slot, area);
  ASSERT_EQ(RunLoader(loader), 1);
  EXPECT_TRUE(CatIsFromFile(slot, path.c_str()));
  std::int32_t size = 0;
  // The index counts within the param tables section: entry 0 is the 24-byte one, although the
  // 40-byte model was added to the archive before it.
  const auto* p = static_cast<const std::uint8_t*>(CatGetBinFile(slot, 0, &size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(p[23], 9);
  EXPECT_EQ(AreaUsedBlocks(area), 2);  // one block per section, nothing else
}

TEST_F(LoaderTest, TruncatedCatFailsAndReturnsItsMemory) {
  CatWriter w;
  w.Add(kCatModels, "M", Bytes(4000, 1));
  w.Add(kCatParamTables, "P", Bytes(24, 9));
  Bytes image = w.Build();
  image.resize(image.size() - 100);
  const std::string path = dir / "cut.cat";
  WriteFile(path, image);
  CatSlot* slot = pool.GetCat("CUT");
  CLoader& loader = GetLoader();
  loader.Reset();
  loader.SetPath(path.c_str());
  loader.SetCat(slot, area);
  ErrorProbe probe;
  EXPECT_EQ(RunLoader(loader), -1);
  EXPECT_GE(probe.errors(), 1);
  EXPECT_FALSE(CatIsLoaded(slot));
  // Blocks taken for the cat before the failure must be back in the area, not held by the unloaded
  // slot.
  EXPECT_EQ(AreaUsedBlocks(area), 0);
}

}  // namespace
