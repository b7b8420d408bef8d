// Parameter blocks from arbitrary bytes: a block that passes the check is
// walked through every accessor and used as a character's parts and target
// points (gauge links, required parts, target and part points).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/param_block.h"
#include "core/heap.h"
#include "core/region.h"

namespace {

void Walk(const std::uint8_t* record, int depth) {
  if (!record || depth > 3) return;
  ParamRecordKind(record);
  ParamRecordDataFlag(record);
  ParamReadVec(record);
  ParamReadWord(record, 18);
  for (int k = 0; k < ParamRecordSubCount(record) && k < 32; ++k) Walk(ParamBlockSubRecord(record, k), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  CMemory::HeapInit();
  MemoryInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The block keeps the alignment a loaded archive gives its entries.
  std::vector<std::uint32_t> copy((size + 3) / 4);
  if (size) std::memcpy(copy.data(), data, size);
  const auto* block = reinterpret_cast<const std::uint8_t*>(copy.data());
  if (!ValidateParamBlock(block, size, "fuzz", "PARTS")) return 0;
  const int n = ParamBlockCount(block);
  for (int i = 0; i < n && i < 64; ++i) {
    const std::uint8_t* entry = ParamBlockEntry(block, i);
    ParamEntryId(entry);
    for (int kind = 0; kind < 24; ++kind) ParamRecordFindKind(entry, kind, ParamRecordCountKind(entry, kind) - 1);
    for (int c = 0; c < ParamEntryChildCount(entry) && c < 64; ++c) Walk(ParamRecordChild(entry, c), 0);
  }
  static auto chara = std::make_unique<CharaData>();
  ClearCharaData(chara.get());
  chara->parts = chara->targets = {block, static_cast<std::uint32_t>(size)};
  CCharacter c;
  c.SetCharaData(chara.get());
  c.BindParts();
  c.LinkParts();
  for (int p = 0; p < CCharacter::kPartCount; ++p) {
    c.SetPartMaximum(p, 10.0f);
    c.SetPartGauge(p, p % 2 ? 0.0f : 5.0f);
    c.GetGauge(p);
    Vec4 out;
    c.GetPartPoint(p, out);
    c.CountPartValues(p);
    c.GetPartValue(p, 0);
    c.SetPartBroken(p, true);
    c.SetPartBroken(p, false);
  }
  c.AreRequiredPartsBroken();
  c.RestoreBrokenParts();
  for (int t = 0; t < c.GetTargetCount() && t < 64; ++t) {
    Vec4 out;
    c.EvalTargetPoint(t, out);
    std::int32_t id;
    c.GetTargetPartId(t, &id);
  }
  return 0;
}
