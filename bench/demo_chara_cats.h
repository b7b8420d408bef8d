#pragma once
// The demo data's character archives for the benchmarks that run bodies:
// each file read from the build folder's demo data and loaded into a cat pool
// as the load queue would, in a memory area of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "chara/chara_data.h"

class MemoryArea;

namespace bench_chara {

class DemoCharaCats {
 public:
  explicit DemoCharaCats(const char* areaName);
  ~DemoCharaCats();
  DemoCharaCats(const DemoCharaCats&) = delete;
  DemoCharaCats& operator=(const DemoCharaCats&) = delete;

  // The cat of the data's "chara" folder under the pool name; null when the
  // file is missing or does not load.
  const CatSlot* Load(const char* name, const char* file);
  // The five archives of the demo player "n00"; false when one is missing.
  bool LoadPlayer(CharaArchives* out);

 private:
  std::string areaName_;
  CCatAsset pool_;
  MemoryArea* area_ = nullptr;
  std::vector<std::vector<std::uint8_t>> images_;
};

}  // namespace bench_chara
