#pragma once
// The objects a cat slot binds to its files. Texture files are texture packs:
// each becomes a texture set built from the pack in the slot's memory.
// Models, motions and camera motions only hold the bytes they are bound to
// until their classes exist here.
#include <cstdint>

#include "graphics/ctexture.h"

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
using CatTextureObject = CTexture;
using CatMotionObject = CatBoundObject;
using CatCameraMotionObject = CatBoundObject;
