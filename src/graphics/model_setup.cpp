/*
 * Fills and resets a model setup record; Set stores its arguments unchecked, while the two free
 * functions skip a null record.
 */
#include "graphics/model_setup.h"

void ModelSetup::Set(std::int32_t modelSlot, CKmdIns* data, std::uint8_t outlineFlag, const CTexture* textureSet,
                     std::int32_t tagValue, std::int32_t nodes, const void* materialAnimation,
                     std::size_t materialAnimationSize, void* work, std::size_t workBytes) {
  slot = modelSlot;
  model = data;
  outline = outlineFlag;
  textures = textureSet;
  tag = tagValue;
  nodeCount = nodes;
  materialMotion = materialAnimation;
  materialMotionSize = materialAnimationSize;
  workBuffer = work;
  workSize = workBytes;
}

void InitModelSetup(ModelSetup* setup) {
  // Assigns a fresh value, so call this before Set, or what Set stored is lost.
  if (setup) *setup = ModelSetup{};
}

void ClearModelSetupWord(ModelSetup* setup) {
  if (setup) setup->SetUseNodeCount(0);
}
