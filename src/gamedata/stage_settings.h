#pragma once
// The stage settings header at the start of a scene pack's "FIELD" section:
// an optional version block ("Ver.", version, kind, and a name for kind 3),
// the field pack's name, the field number and a value. Read when a quest
// stage is set up; the values go to the play state.
#include <cstdint>

struct CatSlot;

constexpr int kStageStringMax = 31;
constexpr int kStageKindNameMax = 19;

struct StageSettings {
  int32_t version;  // 0 without a version block
  int32_t kind;
  char kindName[kStageKindNameMax + 1];  // kind 3 only
  char fieldName[kStageStringMax + 1];
  int32_t fieldNumber;
  int32_t value;
};

// The four blocks the stage set-up takes from the scene pack: the field data
// after the header, then the "OBJECT", "ENEMY" and "EVENT" sections.
struct StageSetupBlocks {
  const void* blocks[4];
  int32_t sizes[4];
};

// Reads the header of a "FIELD" section of `size` bytes. False (logged, out
// unspecified) when a length byte lies outside 0..31, a kind-3 name is longer
// than 19 characters or the header runs past the section; on success
// *headerSize is the header's length.
bool ParseStageSettings(const void* section, int size, StageSettings* out, int* headerSize);
// Fills the holder from the scene pack and stores the header's values in the
// play state. Missing sections leave their entries as they were; a refused
// header leaves the play state and entry 0 unchanged.
bool ReadStageSettings(const CatSlot* scene, StageSetupBlocks* holder);
// Entries of the cat's model section; 0 when it has none.
int GetCatModelCount(const CatSlot* cat);
