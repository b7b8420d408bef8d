// Character data built from an archive of arbitrary bytes: the archive stands
// for every archive of a resource set, and each entry found in it (action,
// attack and AI tables, parameter rows and blocks, attachment records,
// breakable parts, scale table, links) is read and then queried, the parts
// also as the stage's hit tests read them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "chara/chara_data.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "lib/cat_memory_load.h"

namespace {

// Reads every byte of `count` records of `width` bytes.
void Touch(const std::uint8_t* p, int count, int width) {
  unsigned sum = 0;
  for (int i = 0; p && i < count * width; ++i) sum += p[i];
  (void)sum;
}

void Query(const CharaData& d) {
  FindCharaParamRow(d, 0);
  FindCharaParamRow(d, 12345);
  Touch(d.paramRows, d.paramHeader.rowCount, kCharaParamRowSize);
  Touch(d.scaleEntries, d.scaleCount, kScaleEntrySize);
  Touch(d.linkEntries, d.linkCount, kLinkEntrySize);
  IsLargeChara(d);
  const PartOptionRecord* options[kPartOptionParts];
  ListPartOptions(d, options);
  for (int p = 0; p < kPartOptionParts; ++p)
    for (int o = 0; o < 3; ++o)
      if (const PartOptionRecord* r = GetPartOptionRecord(d, p, o))
        Touch(reinterpret_cast<const std::uint8_t*>(r->pairs), r->pairCount, 2);
  for (int a = 0; a < kCharaActionCount; ++a)
    for (int l = 0; l < ActionEventRecord::kListCount; ++l) {
      int n = 0;
      Touch(ActionEventList(d.action, a, l, &n), n, kActionEventListSizes[l]);
    }
  for (int h = 0; h < d.attack.hitCount; ++h)
    for (int l = 0; l < kHitDataLists; ++l) {
      int n = 0;
      Touch(HitDataList(d.attack, h, l, &n), n, kHitDataListSizes[l]);
    }
  for (const SoundSetRecord& s : d.action.refs.s2)
    for (int k = 0; k < 8; ++k) SoundSetEntry(d.action.refs, &s, k);
  for (int b = 0; b < ParamBlockCount(d.parts.data) && b < 16; ++b) {
    const std::uint8_t* e = ParamBlockEntry(d.parts.data, b);
    for (int c = 0; c < ParamEntryChildCount(e) && c < 64; ++c) {
      const std::uint8_t* r = ParamRecordChild(e, c);
      ParamReadVec(r);
      for (int k = 0; k < ParamRecordSubCount(r) && k < 64; ++k) ParamReadWord(ParamBlockSubRecord(r, k), 36);
    }
  }
  // The parts as the stage's hit tests walk them.
  for (int p = 0; p < HitPartCount(&d.hitParts) && p < 16; ++p)
    for (int s = 0; s < HitShapeCount(&d.hitParts, p) && s < 64; ++s) HitShapeKind(&d.hitParts, p, s);
  GetColorVariant(d.action, 1, 35);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  CMemory::HeapInit();
  MemoryInit();
  CreateArea("FUZZ_CHARA", 0x800000, 0, 0x800000, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CCatAsset pool;
  static auto chara = std::make_unique<CharaData>();
  if (pool.SlotCount() == 0) pool.MakeBuffDefault(1);
  CatSlot* slot = pool.GetCat("main");
  if (CatLoadFromMemory("fuzz.cat", slot, GetMemoryAreaManager().GetArea("FUZZ_CHARA"), data, size)) {
    CatBind(slot);
    CharaArchives a;
    a.main = a.motion = a.headParts = a.weapon = a.mainModel = slot;
    a.accessories[0] = a.accessories[4] = slot;
    BuildCharaData(chara.get(), a, true, "fuzz");
    Query(*chara);
    BuildCharaData(chara.get(), a, false, "fuzz");
    Query(*chara);
  }
  pool.ReleaseCats();
  ClearCharaData(chara.get());
  return 0;
}
