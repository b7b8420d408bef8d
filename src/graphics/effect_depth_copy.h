#pragma once
// The depth that soft effects sample: a float copy of the depth target the
// scene was drawn with, made at most once a frame and only when a soft effect
// draws. The effects keep testing against the depth target itself, which is
// therefore never sampled while it is bound (OpenGL leaves such a feedback
// loop undefined).
#include <cstdint>

struct FxSceneCopyRequest;

namespace gfx {
class Device;
}  // namespace gfx

namespace EffectDepthCopy {

// Drops what an earlier device left and keeps the device; the copy's target
// and programs are made at the first copy.
void Init(gfx::Device* device);
// Releases the copy's device objects and forgets the device.
void Shutdown();
// Releases the copy's device objects (the target blocks a device reset); the
// next copy makes them again.
void ReleaseDeviceObjects();
// A new frame: the next soft effect copies the depth again.
void NewFrame();
// The runtime's scene-depth callback. The source is the texture of the bound
// depth-stencil surface, else the texture the request names. Answers the copy
// (null when none could be made, so the stage is unbound rather than sampling
// the bound target) and says whether it drew.
void Provide(FxSceneCopyRequest* request);
// Copies made since Init.
std::uint32_t CopyCount();

}  // namespace EffectDepthCopy
