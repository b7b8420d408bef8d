/*
 * Splits a scene pack into the blocks a stage set-up needs. ReadStageSettings finds the "FIELD"
 * section, ParseStageSettings walks its header through a bounds-checked Reader, and the play state
 * is written only after the whole header has parsed. The holder receives pointers into the pack's
 * data, not copies, so they last no longer than that data.
 */
#include "gamedata/stage_settings.h"

#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/name_hash.h"
#include "gamedata/play_state.h"

namespace {

// Cursor over the section: a read that does not fit returns false and leaves `at` where it was.
struct Reader {
  const uint8_t* p;
  int size;
  int at = 0;

  bool Int(int32_t* v) {
    if (size - at < 4) return false;
    std::memcpy(v, p + at, 4);
    at += 4;
    return true;
  }
  // A length byte (0..31) and that many bytes of text, no terminator.
  bool String(char* out, int max) {
    if (size - at < 1) return false;
    // Read as signed, so bytes 128 to 255 turn negative and are refused below.
    const int n = static_cast<int8_t>(p[at]);
    if (n < 0 || n > kStageStringMax || n > max || size - at - 1 < n) return false;
    std::memcpy(out, p + at + 1, static_cast<size_t>(n));
    out[n] = '\0';
    at += 1 + n;
    return true;
  }
};

}  // namespace

bool ParseStageSettings(const void* section, int size, StageSettings* out, int* headerSize) {
  if (!section || !out || size < 0) return false;
  // Without a version block, version and kind stay 0 and kindName stays empty.
  std::memset(out, 0, sizeof *out);
  Reader r{static_cast<const uint8_t*>(section), size};
  char first[kStageStringMax + 1];
  if (!r.String(first, kStageStringMax)) return false;
  // The first string is either the "Ver." marker or already the field name. With the marker, kind
  // 1 and the name "abc", the header takes 5 + 4 + 4 + 4 + 4 + 4 = 25 bytes.
  if (std::strcmp(first, "Ver.") == 0) {
    if (!r.Int(&out->version) || !r.Int(&out->kind)) return false;
    if (out->kind == 3 && !r.String(out->kindName, kStageKindNameMax)) return false;
    if (!r.String(out->fieldName, kStageStringMax)) return false;
  } else {
    std::memcpy(out->fieldName, first, sizeof first);
  }
  if (!r.Int(&out->fieldNumber) || !r.Int(&out->value)) return false;
  if (headerSize) *headerSize = r.at;
  return true;
}

bool ReadStageSettings(const CatSlot* scene, StageSetupBlocks* holder) {
  if (!holder) return false;
  bool ok = true;
  int32_t size = 0;
  if (const void* field = CatFindParamData(scene, "FIELD", 0, &size)) {
    StageSettings s;
    int header = 0;
    if (ParseStageSettings(field, size, &s, &header)) {
      SetStageSettingsVersion(s.version);
      SetStageKind(s.kind);
      if (s.kind == 3) SetStageExtraName(s.kindName);
      SetFieldKey(NameHash(s.fieldName));
      SetFieldNumber(s.fieldNumber);
      SetStageValue(s.value);
      holder->blocks[0] = static_cast<const uint8_t*>(field) + header;
      // Must be taken before the loop below, which reuses `size` for the other sections.
      holder->sizes[0] = size - header;
    } else {
      LOG_ERROR("gamedata", "FIELD of %s refused: its stage settings header is malformed",
                scene ? scene->source : "(no scene)");
      ok = false;
    }
  }
  const char* const names[3] = {"OBJECT", "ENEMY", "EVENT"};
  for (int i = 0; i < 3; ++i) {
    if (const void* block = CatFindParamData(scene, names[i], 0, &size)) {
      holder->blocks[i + 1] = block;
      holder->sizes[i + 1] = size;
    }
  }
  return ok;
}

int GetCatModelCount(const CatSlot* cat) {
  if (!cat || cat->types[0].first < 0) return 0;
  return cat->types[0].count;
}
