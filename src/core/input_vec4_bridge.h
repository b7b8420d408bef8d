#pragma once
// Temporary: the four-float vector of the maths module, until that module
// lands; then this file goes and its header is included instead.
struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};
