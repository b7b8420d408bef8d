#pragma once
// Shader-bank state the device layer uses. The shader bank is not built yet
// (docs/seams.md): these keep the selector and the alternate-variant flag only.

// The shader variant selector (0-4).
void SetShaderVariant(int variant);
int GetShaderVariant();
// The alternate-variant flag (variants 5-9 while set).
void SetBlendSetSelect(int flag);
int GetBlendSetSelect();
