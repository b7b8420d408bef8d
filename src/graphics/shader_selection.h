#pragma once
// The drawing selections the scene sets and the shader bank reads: the
// shader-variant selector and the current model tint. Both are plain stored
// values read by the drawing thread, so they are kept in atomics.
#include "core/math.h"

// The shader-variant selector (0 alpha blend, 1 additive, 2 subtractive,
// 3 opaque colour, 4 opaque copy) that binding a shader program turns into a
// pass state.
void SetShaderVariant(int variant);
int GetShaderVariant();

// The one global current model tint: the source of the colour-scale shader
// constant and the global model colour.
void SetCurrentTint(const ColorRGBA& colour);
ColorRGBA GetCurrentTint();
