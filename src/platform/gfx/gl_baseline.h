#pragma once
// Raw OpenGL issuing a fixed loop of draws on the calling thread, without the
// device: the baseline that the device's GL path is measured against.
#include <cstdint>
#include <memory>

namespace gfx {

class RawGlDrawLoop {
 public:
  // A surfaceless context current on this thread with a 320x180 colour
  // target, a program, two textures and a buffer of zero-area triangles;
  // null when OpenGL 3.3 is not available.
  static std::unique_ptr<RawGlDrawLoop> Create();
  ~RawGlDrawLoop();
  RawGlDrawLoop(const RawGlDrawLoop&) = delete;
  RawGlDrawLoop& operator=(const RawGlDrawLoop&) = delete;

  // Draw number n: the source blend factor, the winding, the texture, one
  // constant register and the vertex offset (one of two) change, then one
  // triangle.
  void Draw(std::int64_t n);
  // Ends a frame as the device's present does without a window: a flush and
  // a look at the error state.
  void Present();
  // Waits until the driver has done every draw.
  void Finish();

 private:
  RawGlDrawLoop();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace gfx
