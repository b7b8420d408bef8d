// The record types whose fields the node machinery knows: kinds A, B, C and
// D, the GPU element passes and the modifier records. Further kinds add their tables here.
#include "effect/fx_gpu_pass.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_modifiers.h"
#include "effect/nodes/fx_kind_a.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_c.h"
#include "effect/nodes/fx_kind_d.h"

const FxRecordFields* FxFindRecordFields(std::uint32_t type) {
  if (type == 0) return &kFxKindAFields;
  if (type == 2) return &kFxKindCFields;
  if (type == 3) return &kFxKindBFields;
  if (type == 4) return &kFxKindDFields;
  if (type == 5) return &kFxGpuPassFields;
  if (type >= 9 && type <= 15) return &kFxModifierFields[type - 9];
  return nullptr;
}
