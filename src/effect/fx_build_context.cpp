/*
 * Hands out aligned pieces of a work area by moving its cursor forward, and builds the three
 * handler programs of an instance from them. Nothing is given back singly.
 */
#include "effect/fx_build_context.h"

#include "effect/machinery/fx_program.h"

void* FxWorkTake(FxWorkArea* area, std::size_t n) {
  if (!area || n == 0) return nullptr;
  const std::size_t rounded = FxWorkBytes(n);
  // Rounding turns 13 into 16; an n near the type's maximum wraps to a smaller value, which the
  // first test catches.
  if (rounded < n || rounded > area->remaining) return nullptr;
  void* at = area->cursor;
  area->cursor += rounded;
  area->remaining -= rounded;
  return at;
}

std::size_t FxProgramBytes(std::uint32_t count) {
  if (count == 0) return 0;
  // Rounds the two parts separately, exactly as FxInstanceWorkAlloc takes them, so counted and
  // taken bytes agree.
  return FxWorkBytes(std::size_t(count) * sizeof(FxAnyHandler)) + FxWorkBytes(sizeof(FxHandlerProgram));
}

bool FxInstanceWorkAlloc(FxHandlerProgram* programs[3], FxBuildContext* context, const std::uint32_t counts[3]) {
  for (int i = 0; i < 3; ++i) {
    if (counts[i] == 0) {
      programs[i] = nullptr;
      continue;
    }
    auto* handlers = static_cast<FxAnyHandler*>(
        FxWorkTake(&context->first, std::size_t(counts[i]) * sizeof(FxAnyHandler)));
    if (!handlers) return false;
    auto* header = static_cast<FxHandlerProgram*>(FxWorkTake(&context->first, sizeof(FxHandlerProgram)));
    if (!header) {
      programs[i] = nullptr;
      return false;
    }
    // Slots start null until handlers are filled in.
    for (std::uint32_t h = 0; h < counts[i]; ++h) handlers[h] = nullptr;
    header->handlers = handlers;
    header->count = counts[i];
    programs[i] = header;
  }
  return true;
}
