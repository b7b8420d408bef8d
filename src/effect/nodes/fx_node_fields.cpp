// The record types whose fields the node machinery knows: kinds A, B, C, D,
// E and G, the GPU element passes and the modifier records. Further kinds add
// their tables here.
#include "effect/fx_gpu_pass.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_modifiers.h"
#include "effect/nodes/fx_kind_a.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_c.h"
#include "effect/nodes/fx_kind_d.h"
#include "effect/nodes/fx_kind_e.h"
#include "effect/nodes/fx_kind_g.h"

const FxRecordFields* FxFindRecordFields(std::uint32_t type) {
  if (type == 0) return &kFxKindAFields;
  if (type == 2) return &kFxKindCFields;
  if (type == 3) return &kFxKindBFields;
  if (type == 4) return &kFxKindDFields;
  if (type == 7) return &kFxKindEFields;
  if (type == 5) return &kFxGpuPassFields;
  if (type == 6) return &kFxKindGFields;
  if (type >= 9 && type <= 15) return &kFxModifierFields[type - 9];
  return nullptr;
}
