#pragma once
// The set-up record of one model instance: what a stage object or a layout
// widget hands to the model object it creates.
#include <cstddef>
#include <cstdint>

class CKmdIns;
class CKmo;
class CTexture;

struct ModelSetup {
  std::int32_t slot = 0;  // model slot of a cast, or layout index of a widget
  CKmdIns* model = nullptr;
  std::uint8_t flag = 0;
  const CTexture* textures = nullptr;
  CKmo* motion = nullptr;
  const void* materialMotion = nullptr;  // raw material-animation block
  std::size_t materialMotionSize = 0;
  void* extra = nullptr;  // read only while modelSet is non-zero
  std::int32_t modelSet = 1;
  void* workBuffer = nullptr;  // node buffers, or null to let the object allocate
  std::size_t workSize = 0;
  std::int32_t id0 = -1, id1 = -1;
};

// Zeroes the record, sets the model-set word to 1 and both ids to -1.
void InitModelSetup(ModelSetup* setup);
void ClearModelSetupWord(ModelSetup* setup);
