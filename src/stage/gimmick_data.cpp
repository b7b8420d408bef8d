/*
 * Turns the stage's object bytes into one record and one set of shape parameters per call. A
 * caller reads the count once and then calls the record reader that many times on the same cursor,
 * since each call starts where the last one stopped. Inside a record, each optional section is
 * tried by its tag; a tag that does not match is put back for the next check. A failure inside a
 * section clears one flag, which skips the remaining sections and ends in kBad.
 */
#include "stage/gimmick_data.h"

#include <cstring>

#include "base/log.h"

const char* const kGimmickSectionNames[kGimmickSectionCount] = {
    "Box", "Sphere", "Capsule", "ObjectOut", "EffectOut", "AppearOut", "AppearOut2", "EndOut", "CameraOut",
};

namespace {

constexpr float kShapePush = 50.0f;

const char* Named(const char* stageName) { return stageName ? stageName : "(stage)"; }

bool ReadFloats(EventCursor& c, float* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!c.ReadF32(&out[i])) return false;
  return true;
}

// A length byte and that many bytes. The bytes are kept (terminated) when
// they fit the buffer; `length` is the length the data gives.
bool ReadString(EventCursor& c, char (&out)[kGimmickStringMax + 1], int* length) {
  std::int8_t raw = 0;
  if (!c.ReadI8(&raw)) return false;
  // Read as signed but meant as unsigned: the byte 0xC8 is a length of 200, not -56.
  const int n = static_cast<std::uint8_t>(raw);
  if (c.Left() < static_cast<std::size_t>(n)) return false;
  const int kept = n > kGimmickStringMax ? kGimmickStringMax : n;
  std::memcpy(out, c.Position(), static_cast<std::size_t>(kept));
  out[kept] = '\0';
  // Moves forward by the full length, not the kept one, so the next field is read from the right
  // place even when the text was cut. A string of 70 bytes keeps 63, moves the cursor 70 and
  // reports 70.
  c.Rewind(c.Position() + n);
  *length = n;
  return true;
}

// True (and the tag consumed) when the next string is the section's tag.
bool TakeTag(EventCursor& c, int section) {
  const std::uint8_t* at = c.Position();
  char tag[kGimmickStringMax + 1];
  int n = 0;
  // A string that cannot be read counts as a missing section, not as an error: the last record of
  // the data may simply end here.
  if (ReadString(c, tag, &n) && n <= kGimmickStringMax && std::strcmp(tag, kGimmickSectionNames[section]) == 0)
    return true;
  c.Rewind(at);
  return false;
}

}  // namespace

void ResetGimmickRecord(GimmickRecord* r, GimmickShapeParams* s) {
  // The clearing must come first, since the defaults below that are not zero would be lost to it.
  std::memset(r, 0, sizeof *r);
  r->position = Vec4(0, 0, 0, 0);
  r->rotation = Vec4(0, 0, 0, 0);
  r->scale = Vec4(1, 1, 1, 1);
  r->appear.kind = r->appear2.kind = -1;
  r->end.kind = -1;
  std::memset(s, 0, sizeof *s);
  s->shapeKind = kGimmickShapeSphere;
  s->centre = s->boxHalf = Vec4(0, 0, 0, 0);
  s->durability = 1.0f;
  s->breakEffectRow = -1;
  s->outEffectColumn = -1;
}

bool ReadGimmickCount(EventCursor& c, std::int32_t* count, const char* stageName) {
  if (!c.ReadI32(count) || *count < 0) {
    LOG_ERROR("stage", "%s: the object data has no valid record count", Named(stageName));
    return false;
  }
  return true;
}

GimmickReadResult ReadGimmickRecord(EventCursor& c, GimmickRecord* r, GimmickShapeParams* s, const char* stageName) {
  ResetGimmickRecord(r, s);
  const char* stage = Named(stageName);
  int nameLength = 0;
  float v[6];
  if (!ReadString(c, r->kindName, &nameLength) || !ReadFloats(c, v, 3)) {
    LOG_ERROR("stage", "%s: an object record runs past the end of the object data", stage);
    return GimmickReadResult::kBad;
  }
  r->position = Vec4(v[0], v[1], v[2], 0.0f);
  if (!ReadFloats(c, v, 6)) {
    LOG_ERROR("stage", "%s: object \"%s\" runs past the end of the object data", stage, r->kindName);
    return GimmickReadResult::kBad;
  }
  r->rotation = Vec4(WrapEventAngle(v[0]), WrapEventAngle(v[1]), WrapEventAngle(v[2]), 0.0f);
  r->scale = Vec4(v[3], v[4], v[5], 1.0f);
  // The shape sections below multiply by this scale, so it has to be read before them.
  const Vec4& sc = r->scale;

  bool ok = true;
  if (TakeTag(c, kGimmickBox)) {
    ok = ReadFloats(c, v, 6);
    if (ok) {
      s->shapeKind = kGimmickShapeBox;
      s->centre = Vec4(v[0] * sc.x, v[1] * sc.y, v[2] * sc.z, 0.0f);
      // Width and depth are given whole and become halves, enlarged by half again; the height is
      // taken as a half already and is only scaled. With a scale of 2, 100 becomes 150 in x and z
      // but 200 in y.
      s->boxHalf = Vec4(v[3] * 1.5f * 0.5f * sc.x, v[4] * sc.y, v[5] * 1.5f * 0.5f * sc.z, 0.0f);
      s->pushStrength = kShapePush;
    }
  }
  if (ok && TakeTag(c, kGimmickSphere)) {
    ok = ReadFloats(c, v, 4);
    if (ok) {
      s->shapeKind = kGimmickShapeSphere;
      s->centre = Vec4(v[0] * sc.x, v[1] * sc.y, v[2] * sc.z, 0.0f);
      // The radius follows the x scale alone: 10 at an x scale of 2 gives 30.
      s->radius = v[3] * 1.5f * sc.x;
      s->pushStrength = kShapePush;
    }
  }
  if (ok && TakeTag(c, kGimmickCapsule)) {
    ok = ReadFloats(c, v, 5);
    if (ok) {
      s->shapeKind = kGimmickShapeCapsule;
      s->centre = Vec4(v[0] * sc.x, v[1] * sc.y, v[2] * sc.z, 0.0f);
      s->capsuleHeight = v[3] * sc.y;
      s->radius = v[4] * 1.5f * sc.x;
      s->pushStrength = kShapePush;
    }
  }
  if (ok && TakeTag(c, kGimmickObjectOut)) {
    r->hasObjectOut = true;
    std::int8_t breakable = 0;
    ok = c.ReadI8(&breakable);
    // The four words follow only a nonzero byte; reading them after a zero would eat into the next
    // section.
    if (ok && breakable != 0) {
      std::int32_t w[4];
      // All four words are read to keep the cursor in step, though the last one is not kept.
      for (std::int32_t& x : w) ok = ok && c.ReadI32(&x);
      if (ok) {
        s->breakable = true;
        s->durability = static_cast<float>(w[0]);
        r->objectOutUnused = w[1];
        s->breakEffectRow = w[2];
      }
    }
  }
  if (ok && TakeTag(c, kGimmickEffectOut)) {
    r->hasEffectOut = true;
    std::int8_t spare = 0;
    ok = c.ReadI32(&s->outEffectColumn) && c.ReadI8(&spare);
  }
  if (ok && TakeTag(c, kGimmickAppearOut)) ok = ReadEventCondition(c, &r->appear);
  if (ok && TakeTag(c, kGimmickAppearOut2)) {
    std::int32_t combine = 0;
    ok = c.ReadI32(&combine) && ReadEventCondition(c, &r->appear2);
    // Stored after the condition is read, so it stands whatever that read put in the record.
    r->appear2.combine = combine;
  }
  if (ok && TakeTag(c, kGimmickEndOut)) ok = ReadEventEnd(c, &r->end);
  // A record without a first appear condition gets kind 6 here. The second one keeps -1, which
  // CheckAppear takes as no second condition.
  if (ok && r->appear.kind == -1) r->appear.kind = 6;
  if (ok && TakeTag(c, kGimmickCameraOut)) {
    r->hasCameraOut = true;
    std::int8_t unused = 0;
    ok = c.ReadI8(&unused);
  }
  if (!ok) {
    LOG_ERROR("stage", "%s: a section of object \"%s\" is cut short or malformed", stage, r->kindName);
    return GimmickReadResult::kBad;
  }
  // The name is judged after the sections are read, so the cursor already stands at the next
  // record and a refusal costs one object, not the rest of the data.
  if (nameLength > kGimmickStringMax) {
    LOG_ERROR("stage", "%s: an object kind name of %d bytes is over %d: the object is not made", stage, nameLength,
              kGimmickStringMax);
    return GimmickReadResult::kRefused;
  }
  if (nameLength > kGimmickKindNameMax) {
    LOG_ERROR("stage", "%s: object kind \"%s\" is over %d characters: the object is not made", stage, r->kindName,
              kGimmickKindNameMax);
    return GimmickReadResult::kRefused;
  }
  return GimmickReadResult::kOk;
}
