// Name tables from arbitrary bytes, merged as a base or an add-on table and walked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asset/asset_directory.h"
#include "core/config.h"
#include "base/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  InitDataRoots();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AssetDirectoryInit();
  const bool addOn = size > 0 && (data[size - 1] & 1);
  if (MergeFnmTable(data, size, addOn ? "ACTIONPALORINA05" : nullptr, "fuzz.fnm"))
    MergeFnmTable(data, size, nullptr, "fuzz.fnm");  // a second merge appends behind the first
  // Every stored entry's texts are terminated and its path fits.
  for (int n = 0; n < 16; ++n) {
    const AssetDirEntry* e = AssetGroupEntryAt(NameHash(""), n);
    if (!e) break;
    (void)(std::strlen(e->fullPath) + std::strlen(e->subKeyText[0]) + std::strlen(e->addOnFolder));
  }
  AssetDirectoryRelease();
  return 0;
}
