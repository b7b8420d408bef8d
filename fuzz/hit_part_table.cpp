// Hit-part tables from arbitrary bytes: a table that passes the check must
// answer every count and shape query inside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "stage/attack.h"
#include "stage/cast.h"
#include "stage/hit_test.h"

namespace {
// A character-like target whose volumes come from the table.
class TableCast : public CCast {
 public:
  explicit TableCast(const HitPartTable* t) : table_(t) {}
  int GetHitPartCount() const override { return HitPartCount(table_); }
  int GetHitShapeCount(int part) const override { return HitShapeCount(table_, part); }
  const HitPartTable* GetHitPartTable() const override { return table_; }
  float GetGauge(int) const override { return 1.0f; }

 private:
  const HitPartTable* table_;
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xffffffffu) return 0;
  HitPartTable t{data, static_cast<std::uint32_t>(size)};
  if (!ValidateHitPartTable(t)) return 0;
  const int parts = HitPartCount(&t);
  for (int i = 0; i < parts && i < 64; ++i) {
    if (HitPartRecord(&t, i) >= size && HitPartRecord(&t, i) != 0) std::abort();
    const int shapes = HitShapeCount(&t, i);
    for (int j = 0; j < shapes && j < 64; ++j) HitShapeKind(&t, i, j);
  }
  if (parts > 64) return 0;
  TableCast target(&t), other(&t);
  CAtkObj attack;
  attack.Init();
  attack.SetShapeKind(0);
  Vec4 contact;
  CastShapeTest(attack, target, &contact);
  CastShapeTest(target, other, &contact);
  return 0;
}
