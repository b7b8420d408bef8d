/*
 * Turns the bytes of a stage's event data into filled records, one ReadEventRecord call per
 * record. The cursor's small reads check the bytes left before copying, and the larger readers
 * pass a failure up, so a false result can leave a record partly filled. ReadEventRecord resets
 * the record, takes type, position, rotation and scale, then walks the action names in table
 * order, with PeekEventName deciding whether ReadAction has a section to read. Sections share
 * param and conditionA, so a later one overwrites what an earlier one stored.
 */
#include "stage/event_data.h"

#include <cstring>

#include "core/name_hash.h"
#include "gamedata/game_vars.h"

// Indexed by EventType, so both orders must stay the same. If one name began with another's whole
// text, the longer would have to stand first, or the shorter would take its records.
const char* const kEventTypeNames[kEventTypeCount] = {
    "Start",    "ClearPos",  "CosBreakPos", "BossEvent1", "BossEvent2",   "Goal",      "WarpPos",  "Effect",
    "BossJump", "AreaCheck", "AreaGoal",    "AreaEscape", "AreaTutorial", "AreaItem",  "AreaAdv",  "AreaHelp",
    "AreaTalk", "AreaDock",  "AreaWarp",    "AreaFloor",  "AreaMission",  "AreaState", "AreaMenu",
};

// The index is the case number in ReadAction as well as the order in which sections are looked
// for, so no entry can move on its own.
const char* const kEventActionNames[kEventActionCount] = {
    "AdvEvent", "WarpOut",   "WarpFloor",   "PosWarp",  "PosRoom",     "MissionOut", "AppearOut", "AppearOut2",
    "EndOut",   "EffectOut", "StateChange", "WarpMenu", "TutorialOut", "EscapeOut",  "ItemOut",
};

bool EventCursor::ReadI32(std::int32_t* out) {
  if (Left() < 4) return false;
  std::memcpy(out, at_, 4);
  at_ += 4;
  return true;
}

bool EventCursor::ReadI8(std::int8_t* out) {
  if (Left() < 1) return false;
  *out = static_cast<std::int8_t>(*at_);
  at_ += 1;
  return true;
}

bool EventCursor::ReadF32(float* out) {
  if (Left() < 4) return false;
  std::memcpy(out, at_, 4);
  at_ += 4;
  return true;
}

bool EventCursor::ReadName(char (&out)[kEventNameMax + 1], int* length) {
  std::int8_t n = 0;
  // The length is signed, so a byte of 128 or more reads as negative and fails n < 1. The upper
  // limit leaves room for the terminator.
  if (!ReadI8(&n) || n < 1 || n > kEventNameMax || Left() < static_cast<std::size_t>(n)) return false;
  std::memcpy(out, at_, static_cast<std::size_t>(n));
  out[n] = '\0';
  at_ += n;
  if (length) *length = n;
  return true;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

void KeepText(char (&dest)[kEventTextSize], const char* name) {
  // A name of 25 bytes keeps its first 19; zeroing the rest of the field also supplies the
  // terminator.
  const std::size_t n = strnlen(name, kEventTextSize - 1);
  std::memcpy(dest, name, n);
  std::memset(dest + n, 0, kEventTextSize - n);
}

void ResetCondition(StageEventCondition* c) {
  std::memset(c, 0, sizeof *c);
  c->kind = -1;
}

// The type from the name's beginning; a longer name carries the number.
void MatchTypeName(const char* name, int length, StageEventRecord* r) {
  for (int t = 0; t < kEventTypeCount; ++t) {
    const int n = static_cast<int>(std::strlen(kEventTypeNames[t]));
    if (n > length || std::memcmp(name, kEventTypeNames[t], static_cast<std::size_t>(n)) != 0) continue;
    r->type = t;
    // "WarpPos12" matches with n = 7 and hands "12" to the number parser, while plain "WarpPos"
    // keeps number -1. A name that matches nothing keeps type -1.
    if (length > n) r->number = ParseDecimalN(name + n, length - n);
    return;
  }
}

// One action's parameters, the cursor just past its name.
bool ReadAction(EventCursor& c, int action, StageEventRecord* r, std::int32_t floor) {
  std::int32_t a = 0, b = 0, d = 0;
  char name[kEventNameMax + 1];
  switch (action) {
    case 0:  // "AdvEvent"
      if (!c.ReadName(name)) return false;
      KeepText(r->advName, name);
      return ReadEventCondition(c, &r->conditionA);
    case 1:  // "WarpOut"
      if (!c.ReadI32(&a)) return false;
      r->param[0] = a;
      r->param[3] = 99;
      return ReadEventCondition(c, &r->conditionA);
    case 2:  // "WarpFloor"
      if (!c.ReadI32(&a) || !c.ReadI32(&b)) return false;
      r->param[1] = a;
      r->param[0] = b;
      // With a = 5, floor 3 gives 0 and floor 5 gives 1. This replaces a number taken from the
      // type name.
      r->number = r->param[3] = floor < a ? 0 : 1;
      return ReadEventCondition(c, &r->conditionA);
    case 3:  // "PosWarp"
      if (!c.ReadI32(&a)) return false;
      r->param[0] = a;
      return true;
    case 4:  // "PosRoom"
      if (!c.ReadI32(&a) || !c.ReadI32(&b) || !c.ReadName(name)) return false;
      r->param[0] = a;
      r->param[1] = 0;
      r->param[2] = static_cast<std::int32_t>(NameHash(name));
      return true;
    case 5:  // "MissionOut"
      if (!c.ReadI32(&a) || !c.ReadI32(&b) || !c.ReadI32(&d)) return false;
      r->missionWords[0] = a;
      r->missionWords[1] = d;
      r->missionWords[2] = b;
      return ReadEventCondition(c, &r->conditionA);
    case 6:  // "AppearOut"
      return ReadEventCondition(c, &r->conditionA);
    case 7:  // "AppearOut2"
      if (!c.ReadI32(&a) || !ReadEventCondition(c, &r->conditionB)) return false;
      // Set after the condition is read, because ReadEventCondition clears combine along with the
      // rest.
      r->conditionB.combine = a;
      return true;
    case 8:  // "EndOut"
      return ReadEventEnd(c, &r->end);
    case 9: {  // "EffectOut"
      std::int8_t s = 0;
      if (!c.ReadI32(&a) || !c.ReadI8(&s)) return false;
      // A non-zero value becomes -1, the same as having no section, and the check at the end of
      // ReadEventRecord relies on that.
      r->param[0] = a == 0 ? 0 : -1;
      r->param[1] = s;
      return true;
    }
    case 12:  // "TutorialOut"
      if (!c.ReadI32(&a)) return false;
      // Only the four tutorial pages exist; another index leaves no page.
      if (a >= 0 && a <= 3) r->param[0] = 12 + a;
      return ReadEventCondition(c, &r->conditionA);
    default:  // "StateChange", "WarpMenu", "EscapeOut", "ItemOut"
      if (!c.ReadI32(&a)) return false;
      r->param[0] = a;
      return ReadEventCondition(c, &r->conditionA);
  }
}

}  // namespace

// Worked in double so that a half turn either way lands on +pi exactly.
float WrapEventAngle(float degrees) {
  double r = static_cast<double>(degrees) * kPi / 180.0;
  // 270 degrees is 4.712, above pi, and becomes -1.571. A single turn is added or taken, so the
  // input has to lie above -540 and at most 540 degrees.
  if (r <= -kPi)
    r += 2.0 * kPi;
  else if (r > kPi)
    r -= 2.0 * kPi;
  return static_cast<float>(r);
}

bool ReadEventVec3(EventCursor& c, Vec4* out, float w) {
  float v[3];
  for (float& f : v)
    if (!c.ReadF32(&f)) return false;
  *out = Vec4(v[0], v[1], v[2], w);
  return true;
}

NextName PeekEventName(EventCursor& c, const char* expected) {
  const std::uint8_t* at = c.Position();
  char name[kEventNameMax + 1];
  if (c.ReadName(name)) {
    if (std::strcmp(name, expected) == 0) return NextName::kExpected;
    c.Rewind(at);
    return NextName::kOther;
  }
  c.Rewind(at);
  std::int8_t n = 0;
  // Looking at the length byte again tells the failures apart: length 9 with 5 bytes left is kCut,
  // while a length of 0 or no bytes at all is kOther, so a record may end exactly where the data
  // does.
  const bool cut = c.ReadI8(&n) && n >= 1 && n <= kEventNameMax;
  c.Rewind(at);
  return cut ? NextName::kCut : NextName::kOther;
}

void ResetEventRecord(StageEventRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->scale.w = 1.0f;
  r->type = r->number = -1;
  for (std::int32_t& p : r->param) p = -1;
  ResetCondition(&r->conditionA);
  ResetCondition(&r->conditionB);
  r->missionWords[0] = -1;
  r->end.kind = -1;
}

bool ReadEventCondition(EventCursor& c, StageEventCondition* out) {
  // Reset first, so that fields this kind doesn't use are zero and not left over from an earlier
  // section.
  ResetCondition(out);
  std::int32_t kind = 0;
  if (!c.ReadI32(&kind)) return false;
  out->kind = kind;
  char name[kEventNameMax + 1];
  switch (kind) {
    case 3:
    case 12:
      if (!c.ReadName(name)) return false;
      out->value = static_cast<std::int32_t>(NameHash(name));
      return true;
    case 5:
    case 15:
    case 16:
    case 17:
    case 18:
      if (!c.ReadName(name)) return false;
      KeepText(out->text, name);
      return true;
    case 7:
    case 9: return c.ReadI32(&out->value2);
    case 8: return c.ReadI32(&out->value2) && c.ReadI32(&out->value);
    default: return c.ReadI32(&out->value);
  }
}

bool ReadEventEnd(EventCursor& c, StageEventEnd* out) {
  std::memset(out, 0, sizeof *out);
  out->kind = -1;
  std::int32_t kind = 0;
  if (!c.ReadI32(&kind)) return false;
  out->kind = kind;
  char name[kEventNameMax + 1];
  switch (kind) {
    case 3:
    case 8:
      if (!c.ReadName(name)) return false;
      out->value = static_cast<std::int32_t>(NameHash(name));
      return true;
    case 5:
    case 6:
    case 7:
      if (!c.ReadName(name)) return false;
      KeepText(out->text, name);
      return true;
    default: return c.ReadI32(&out->value);
  }
}

bool ReadEventRecord(EventCursor& c, StageEventRecord* r, std::int32_t floor) {
  ResetEventRecord(r);
  char name[kEventNameMax + 1];
  int length = 0;
  if (!c.ReadName(name, &length)) return false;
  MatchTypeName(name, length, r);
  if (r->type == kEventBossEvent1 || r->type == kEventBossEvent2)
    r->nameHash = static_cast<std::int32_t>(NameHash(name));
  Vec4 rotation;
  if (!ReadEventVec3(c, &r->position, 0.0f) || !ReadEventVec3(c, &rotation, 0.0f) || !ReadEventVec3(c, &r->scale, 1.0f))
    return false;
  r->rotation = Vec4(WrapEventAngle(rotation.x), WrapEventAngle(rotation.y), WrapEventAngle(rotation.z), 0.0f);
  for (int action = 0; action < kEventActionCount; ++action) {
    // kOther is no error: the section is absent and the cursor hasn't moved, so the next name in
    // the table is tried on the same bytes. Names are tried once each, which is why sections must
    // come in table order.
    const NextName next = PeekEventName(c, kEventActionNames[action]);
    if (next == NextName::kCut) return false;
    if (next == NextName::kExpected && !ReadAction(c, action, r, floor)) return false;
  }
  // An effect with param[0] at 0 or more and no condition gets kind 6. This has to follow the
  // loop, once the sections that can fill conditionA have been read.
  if (r->type == kEventEffect && r->param[0] >= 0 && r->conditionA.kind < 0) r->conditionA.kind = 6;
  return true;
}
