#pragma once
// The objects a cat slot binds to its files: models, texture sets (each built
// from a texture pack in the slot's memory), motions and camera motions. Each
// is loaded in place over the slot's bytes when the slot is bound.
#include "graphics/ctexture.h"
#include "graphics/kmd/ckcm.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"

using CatModelObject = CKmd_Toon;
using CatTextureObject = CTexture;
using CatMotionObject = CKmo;
using CatCameraMotionObject = CKcm;
