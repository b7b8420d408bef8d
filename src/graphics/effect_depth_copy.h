#pragma once
// The depth that soft effects sample: a float copy of the depth target the
// scene was drawn with. The effects keep testing against the depth target
// itself, which is therefore never sampled while it is bound.
#include "graphics/effect_copy_slot.h"

namespace EffectDepthCopy {

// The copy's slot: Init, Shutdown, ReleaseDeviceObjects, NewFrame, CopyCount.
EffectCopySlot& Slot();
// The runtime's scene-depth callback. The source is the texture of the bound
// depth-stencil surface, else the texture the request names; the copy draws
// with its own programs and puts back the states it changed.
void Provide(FxSceneCopyRequest* request);

}  // namespace EffectDepthCopy
