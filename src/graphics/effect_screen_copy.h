#pragma once
// The picture an effect samples where a layer names "backbuffer0": a copy of
// the render target the effects draw into, made at most once a frame and only
// when such a layer draws. Sampling the target itself while it is bound would
// be a feedback loop, whose result OpenGL leaves undefined.
#include <cstdint>

struct FxSceneCopyRequest;

namespace gfx {
class Device;
}  // namespace gfx

namespace EffectScreenCopy {

// Drops what an earlier device left and keeps the device; the copy's target is
// made at the first copy.
void Init(gfx::Device* device);
// Releases the copy's target and forgets the device.
void Shutdown();
// Releases the copy's target (it blocks a device reset); the next copy makes it
// again.
void ReleaseDeviceObjects();
// A new frame: the next layer that names the picture copies it again.
void NewFrame();
// The runtime's scene-colour callback: copies the bound render target, the
// picture drawn so far. Answers the copy, or null when none could be made, so
// that the stage is unbound rather than sampling the target being drawn.
void Provide(FxSceneCopyRequest* request);
// Copies made since Init.
std::uint32_t CopyCount();

}  // namespace EffectScreenCopy
