#pragma once
// What the effects' scene copies share: a render-target texture an effect
// samples in place of a target it draws into (OpenGL leaves sampling a bound
// target undefined), copied at most once a frame and only when asked, and
// released with the device's default pool.
#include <cstdint>

#include "platform/gfx/gfx_types.h"

struct FxSceneCopyRequest;

namespace gfx {
class Device;
class Surface;
class Texture;
}  // namespace gfx

class EffectCopySlot {
 public:
  // Makes the copy into `copy`'s target; says whether it copied, and sets the
  // request's device-used word when it changed the device's states.
  using MakeCopy = bool (*)(FxSceneCopyRequest* request);

  virtual ~EffectCopySlot() = default;

  template <class T>
  static void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
  }

  // Drops what an earlier device left and keeps the device; the device
  // objects are made at the first copy.
  void Init(gfx::Device* device);
  // Releases the device objects and forgets the device.
  void Shutdown();
  // Releases the device objects (the target blocks a device reset); the next
  // copy makes them again.
  void ReleaseDeviceObjects();
  // A new frame: the next request copies again.
  void NewFrame() { fresh_ = false; }
  // Copies made since Init.
  std::uint32_t CopyCount() const { return copies_; }

  // Answers the request with the copy, made by `make` at the first request of
  // the frame; null when none could be made, so that the stage is unbound
  // rather than sampling the target being drawn.
  void Provide(FxSceneCopyRequest* request, MakeCopy make);
  // The copy's target at this size and format, made again when either changes.
  bool MakeTarget(std::uint32_t width, std::uint32_t height, gfx::Format format, const char* what);

  gfx::Device* device() const { return device_; }
  gfx::Surface* surface() const { return surface_; }

 protected:
  // Device objects of the copy beyond its target.
  virtual void ReleaseOwnObjects() {}
  virtual void ForgetDevice() {}

 private:
  void ReleaseTarget();

  gfx::Device* device_ = nullptr;
  gfx::Texture* copy_ = nullptr;
  gfx::Surface* surface_ = nullptr;
  bool fresh_ = false;  // a copy was tried this frame
  std::uint32_t copies_ = 0;
};
