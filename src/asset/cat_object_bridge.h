#pragma once
// TEMPORARY stand-ins for the model, texture, motion and camera-motion classes that
// a cat slot binds to its files, until the graphics layer provides them. Each holds
// the bytes it is bound to; swap the aliases for the real classes when they land.
#include <cstdint>

struct CatBoundObject {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;
  int shadeKind = 0;  // models: the shading kind chosen by UI binding
  void Attach(const void* d, std::int32_t s) {
    data = static_cast<const std::uint8_t*>(d);
    size = s;
  }
  void Release() { *this = CatBoundObject{}; }
};

using CatModelObject = CatBoundObject;
using CatTextureObject = CatBoundObject;
using CatMotionObject = CatBoundObject;
using CatCameraMotionObject = CatBoundObject;
