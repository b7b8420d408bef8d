#pragma once
// The picture an effect samples where a layer names "backbuffer0": a copy of
// the render target the effects draw into, the picture drawn so far.
#include "graphics/effect_copy_slot.h"

namespace EffectScreenCopy {

// The copy's slot: Init, Shutdown, ReleaseDeviceObjects, NewFrame, CopyCount.
EffectCopySlot& Slot();
// The runtime's scene-colour callback: copies the bound render target. A copy
// leaves the device's states and bindings as they were.
void Provide(FxSceneCopyRequest* request);

}  // namespace EffectScreenCopy
