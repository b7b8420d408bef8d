#pragma once
// The set-up record of one model instance: what a stage object, a character
// body or a layout widget hands to whoever creates the model object. Builders
// fill one on the stack and throw it away; it owns nothing, so one record may
// be copied and reused for several models.
#include <cstddef>
#include <cstdint>

class CKmdIns;
class CKmo;
class CTexture;

struct ModelSetup {
  std::int32_t slot = 0;     // model slot of a cast, or layout index of a widget
  CKmdIns* model = nullptr;  // null: nothing is created
  std::uint8_t outline = 0;  // the model gets the outline pass
  const CTexture* textures = nullptr;
  const void* materialMotion = nullptr;  // raw material-animation block
  std::size_t materialMotionSize = 0;    // its bytes, so the block is read checked
  std::int32_t nodeCount = 0;            // node buffers asked of the model, while useNodeCount is set
  std::int32_t spare[3] = {0, 0, 0};
  std::int32_t tag = -1;  // copied into the cast's model tag word
  std::int32_t spareId = -1;
  std::int32_t spareWord = 0;
  void* workBuffer = nullptr;  // null: the model and its node tables allocate their own
  std::size_t workSize = 0;
  std::uint8_t useNodeCount = 1;  // 0: the model is created with a node count of 0
  // The motion a stage builder plays on the model once it is created; the
  // model's creation does not read it.
  CKmo* motion = nullptr;

  // Stores these fields; the spare words and the use-node-count flag keep
  // theirs. The material animation travels with its size.
  void Set(std::int32_t modelSlot, CKmdIns* data, std::uint8_t outlineFlag, const CTexture* textureSet,
           std::int32_t tagValue, std::int32_t nodes, const void* materialAnimation, std::size_t materialAnimationSize,
           void* work, std::size_t workBytes);
  void SetUseNodeCount(std::uint8_t on) { useNodeCount = on; }
  // The node count the model is created with.
  std::int32_t EffectiveNodeCount() const { return useNodeCount ? nodeCount : 0; }
};

// Every field takes its default.
void InitModelSetup(ModelSetup* setup);
// Switches the node count off (the use-node-count flag becomes 0).
void ClearModelSetupWord(ModelSetup* setup);
