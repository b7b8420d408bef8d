// The command set: what each command code records for the scene player, and
// how it ends its run.
#include <algorithm>
#include <climits>
#include <cstring>

#include "adv/adv_script.h"
#include "base/log.h"
#include "core/random.h"
#include "gamedata/game_vars.h"
#include "graphics/screen_fade.h"

namespace {
constexpr char kTag[] = "adv";

// first: must be the first command of its run, else deferred to the next;
// fade: also deferred while the script fade runs; w0: a deferral also makes
// the script wait for the scene player.
struct RunRule {
  bool first, fade, w0;
};
constexpr RunRule kFirstFadeWait{true, true, true};
constexpr RunRule kFirstFade{true, true, false};
constexpr RunRule kFirst{true, false, false};
constexpr RunRule kFirstWait{true, false, true};
constexpr RunRule kAny{false, false, false};

// Indexed by command code, so the entries have to stay in the order of the codes.
constexpr RunRule kRules[kAdvEnableCount] = {
    kFirstFadeWait, kFirstFadeWait, kFirst,         kAny,           kFirst,     kFirst,          // 0-5
    kAny,           kAny,           kAny,           kAny,           kAny,       kAny,            // 6-11
    kAny,           kAny,           kAny,           kFirstWait,     kFirstWait, kFirstWait,      // 12-17
    kFirstFadeWait, kFirstFadeWait, kFirstFadeWait, kFirstFadeWait, kAny,       kFirstFadeWait,  // 18-23
    kFirstFadeWait, kAny,           kAny,           kAny,           kAny,       kAny,            // 24-29
    kAny,           kAny,           kAny,           kAny,           kAny,       kFirstFade,      // 30-35
    kFirstFade,     kFirstFade,     kFirstFade,     kAny,           kAny,       kFirstFade,      // 36-41
    kAny,           kFirstFade,     kFirst,         kAny,           kFirstFade, kAny,            // 42-47
};

constexpr int kCharacterRows = 26;  // portrait slots and character numbers 0-25
// Each character has its own table: number 3 uses table 19, and the range 0-25 covers tables 16 to
// 41.
constexpr int kCharacterTableBase = 16;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Splits a 0xRRGGBB value into parts from 0 to 1: 0xFF8000 gives 1.0, about 0.502 and 0.0. The top
// byte is ignored.
void Colour(std::int32_t value, float* rgb) {
  const auto v = static_cast<std::uint32_t>(value);
  rgb[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
  rgb[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
  rgb[2] = static_cast<float>(v & 0xFF) / 255.0f;
}

std::int32_t NotNegative(std::int32_t v) { return v < 0 ? 0 : v; }
}  // namespace

// Looks parameter 0 up in column 0 of table 3; the row is the portrait slot and column 1 holds the
// character number. The outputs are written only on success, and the range check keeps later table
// numbers within the characters' tables.
bool AdvScript::FindCharacter(int* slot, int* chara) const {
  const int row = FindParamIn(3, 0, 0);
  if (row < 0) return false;
  const std::int32_t c = TableValue(3, 1, row);
  if (row >= kCharacterRows || c < 0 || c >= kCharacterRows) {
    LOG_WARN(kTag, "script %s line %d: character row %d with number %d is outside 0-25; line ignored", LogName(),
             currentLine_, row, c);
    return false;
  }
  *slot = row;
  *chara = c;
  return true;
}

// Runs one command, where `executed` is its place in the current run, counted from 1. kContinue
// lets the run go on, kEnd finishes it after this command, and kDefer finishes it with the command
// not yet done. Codes outside the table are passed over.
AdvStep AdvScript::Execute(int code, int executed) {
  if (code < 0 || code >= kAdvEnableCount) return AdvStep::kContinue;
  const RunRule& rule = kRules[code];
  // A command marked `first` that comes third in its run is deferred, and so comes first in the
  // next one. A prescan does not wait for the fade, but the `first` rule still holds there.
  if ((rule.first && executed != 1) || (rule.fade && !prescanning_ && IsScriptFadeRunning())) {
    if (rule.w0) waitCounter_ = 0;
    return AdvStep::kDefer;
  }
  AdvRequests& q = requests_;
  switch (code) {
    case kAdvBackground: return Background();
    case kAdvLocationName:
      ParamText(0, q.locationText, sizeof q.locationText);
      // A style that is not found falls back to row 0; the same clamp serves placements and
      // transitions further down.
      q.locationStyle = std::max(FindParamIn(9, 0, 1), 0);
      q.locationRequested = 1;
      waitCounter_ = 0;
      return AdvStep::kEnd;
    case kAdvCloseLocation: q.closeLocation = 1; return AdvStep::kEnd;
    case kAdvMessage: return Message();
    case kAdvCloseMessage: q.closeMessage = 1; return AdvStep::kEnd;
    case kAdvCloseBoth: q.closeBoth = 1; return AdvStep::kEnd;
    case kAdvWait: waitCounter_ = ParamInt(0); return AdvStep::kEnd;
    case kAdvZoom:
      q.zoomRequested = 1;
      q.zoomKind = kAdvZoom;
      // The script gives a percentage: 150 becomes a factor of 1.5.
      q.zoomFactor = static_cast<float>(ParamInt(0)) / 100.0f;
      q.zoomFrames = NotNegative(ParamInt(1));
      return AdvStep::kContinue;
    case kAdvZoomBack:
      q.zoomRequested = 1;
      q.zoomKind = kAdvZoomBack;
      q.zoomFrames = NotNegative(ParamInt(0));
      return AdvStep::kContinue;
    case kAdvShowPortrait:
    case kAdvHidePortrait:
    case kAdvMovePortrait: return PortraitCommand(code);
    case kAdvPoseVariant:
    case kAdvPartSet:
    case kAdvPoseKey:
    case kAdvAttachment: return QueuedChange(code);
    case kAdvShowMob:
    case kAdvHideMob:
    case kAdvMoveMob: return MobCommand(code);
    case kAdvFadeInWhite:
    case kAdvFadeOutWhite:
    case kAdvFadeInBlack:
    case kAdvFadeOutBlack: return Fade(code);
    case kAdvShake: {
      q.shakeFrames = NotNegative(ParamInt(0));
      char word[kKeyBufferSize];
      ParamText(1, word, sizeof word);
      // "縦" vertical, "横" horizontal, any other word random
      q.shakeDirection = Is(word, "\x8F\x63") ? 0 : Is(word, "\x89\xA1") ? 1 : 2;
      q.shakeRequested = 1;
      return AdvStep::kContinue;
    }
    case kAdvCrossFade: {
      std::int32_t frames = ParamInt(0);
      // A negative count stands for the default of 30 frames.
      if (frames < 0) frames = 30;
      StartCrossFade(static_cast<float>(frames), 1.0f);
      q.portraitRefresh = 0;
      return AdvStep::kEnd;
    }
    case kAdvBackgroundHold: {
      const int row = FindParamIn(7, 0, 0);
      q.background.mode = 2;
      // Here the row itself is the number, unlike the picture lookup in Background, which reads it
      // from the table. Without a row nothing is requested and the run goes on.
      q.background.number = row;
      waitCounter_ = 0;
      if (row < 0) return AdvStep::kContinue;
      q.background.requested = 1;
      backgroundRequested_ = 1;
      return AdvStep::kEnd;
    }
    case kAdvOpenCondition:
      // conditionDepth_ is the index of the innermost open level, -1 with none open. Five levels
      // use 0 to 4, so the sixth open is the first one counted in conditionOverflow_.
      if (conditionDepth_ >= kConditionLevels - 1) {
        // Levels past the fifth are counted, so that their closes do not
        // close an outer level, and keep their own state while room lasts.
        ++conditionOverflow_;
        LOG_WARN(kTag, "script %s line %d: conditions nested deeper than %d", LogName(), currentLine_,
                 kConditionLevels);
        if (conditionOverflow_ <= kOverflowLevels) {
          // The count starts at 1, so the first overflowing level uses element 0. It starts as
          // true with both tests empty.
          overflowLevels_[conditionOverflow_ - 1].isFalse = 0;
          overflowLevels_[conditionOverflow_ - 1].tests[0] = overflowLevels_[conditionOverflow_ - 1].tests[1] =
              ParsedCondition{-1, 0, 0};
        } else {
          LOG_ERROR(kTag, "script %s line %d: conditions nested deeper than %d; the block is skipped", LogName(),
                    currentLine_, kConditionLevels + kOverflowLevels);
        }
      } else {
        // The index goes up first, so it is the new level that is cleared, not the one around it.
        ClearCondLevel(++conditionDepth_);
      }
      return AdvStep::kContinue;
    case kAdvCloseCondition:
      // Overflowing levels are the innermost, so a close has to use them up before it touches
      // conditionDepth_.
      if (conditionOverflow_ > 0) {
        --conditionOverflow_;
      } else if (conditionDepth_ < 0) {
        LOG_WARN(kTag, "script %s line %d: a condition closed with none open", LogName(), currentLine_);
        ClearCondLevel(0);
      } else {
        // Clears the level being closed and only then steps back to the one around it.
        ClearCondLevel(conditionDepth_--);
      }
      return AdvStep::kContinue;
    case kAdvTestCondition: return TestCondition();
    case kAdvSetVariable: return SetVariable();
    case kAdvVariableArithmetic: return Arithmetic();
    case kAdvNameWindow: {
      char word[kKeyBufferSize];
      ParamText(0, word, sizeof word);
      // Any word other than ON and OFF leaves the current setting alone.
      if (Is(word, "ON")) q.nameWindow = 1;
      if (Is(word, "OFF")) q.nameWindow = 0;
      return AdvStep::kContinue;
    }
    case kAdvSoundEffect:
    case kAdvMusic:
    case kAdvVoice: return Sound(code);
    case kAdvPause: {
      const std::int32_t n = ParamInt(0);
      if (n < 0) return AdvStep::kContinue;
      q.pause = n;
      return AdvStep::kEnd;
    }
    case kAdvWindowSet: {
      const std::int32_t n = ParamInt(0);
      if (n <= 0) return AdvStep::kContinue;
      // Scripts count window sets from 1, the request from 0: set 1 is stored as 0.
      q.windowSet = n - 1;
      q.windowSetRequested = 1;
      return AdvStep::kEnd;
    }
    case kAdvShowLiveWindow: {
      char text[kAdvShortTextSize];
      int n = 0;
      // Read into a local buffer first, so that a line without text leaves an earlier request as
      // it was.
      ParamText(0, text, sizeof text, &n);
      if (n == 0) return AdvStep::kContinue;
      std::memcpy(q.liveWindowText, text, sizeof text);
      q.liveWindowCode = kAdvShowLiveWindow;
      q.liveWindowRequested = 1;
      return AdvStep::kEnd;
    }
    case kAdvHideLiveWindow:
      q.liveWindowCode = kAdvHideLiveWindow;
      q.liveWindowRequested = 1;
      return AdvStep::kEnd;
    case kAdvEnding:
      SetGameVar("Ending", 1);
      q.endRequested = 1;
      return AdvStep::kEnd;
    case kAdvNoEffect: FindParamIn(1, 4, 0); return AdvStep::kContinue;
    case kAdvRandomNext: return RandomNext();
    // Leaves every script level, where the end of a script below leaves just the innermost one.
    case kAdvEndScene:
      while (level_ >= 0) Pop();
      return AdvStep::kEnd;
    case kAdvEndScript: Pop(); return AdvStep::kEnd;
    default: return AdvStep::kContinue;
  }
}

// Tries parameter 0 as a picture in table 8 first (mode 0), then as a plain colour in table 10
// (mode 1), so a name found in both is a picture. With neither, no request is made, but the run
// still ends.
AdvStep AdvScript::Background() {
  AdvBackgroundRequest& b = requests_.background;
  int row = FindParamIn(8, 0, 0);
  if (row >= 0) {
    b.number = TableValue(8, 1, row);
    b.mode = 0;
    b.requested = 1;
    backgroundRequested_ = 1;
  } else if ((row = FindParamIn(10, 0, 0)) >= 0) {
    b.number = row;
    Colour(TableValue(10, 1, row), b.colour);
    b.mode = 1;
    b.requested = 1;
    backgroundRequested_ = 1;
  }
  waitCounter_ = 0;
  return AdvStep::kEnd;
}

AdvStep AdvScript::Message() {
  AdvMessageRequest& m = requests_.message;
  char text[kLineBufferSize];
  ParamText(1, text, sizeof text);
  FormatColour(text, m.text);
  // Measured after FormatColour, so it is the length of the text as stored, not as written in the
  // script.
  m.length = static_cast<std::int32_t>(std::strlen(m.text));
  const int row = FindParamIn(1, 0, 0);
  // A speaker known to table 1 brings a number, a lip group and a looked-up name. Otherwise the
  // parameter itself is shown as the name, and both numbers are -1.
  if (row >= 0) {
    m.speaker = TableValue(1, 1, row);
    m.lipGroup = TableValue(1, 2, row);
    SpeakerName(m.speaker, m.speakerName, sizeof m.speakerName);
  } else {
    ParamText(0, m.speakerName, sizeof m.speakerName);
    m.speaker = m.lipGroup = -1;
  }
  ParamText(2, m.voice, sizeof m.voice);
  m.id = ParamInt(4);
  char colourKey[kKeyBufferSize];
  int n = 0;
  ParamText(3, colourKey, sizeof colourKey, &n);
  const int colourRow = n > 0 ? FindParamIn(11, 0, 3) : -1;
  // A missing or unknown colour key uses row 0 of table 11.
  Colour(TableValue(11, 1, colourRow < 0 ? 0 : colourRow), m.colour);
  messageIssued_ = 1;
  return AdvStep::kEnd;
}

AdvStep AdvScript::PortraitCommand(int code) {
  // A free entry is found before the character is looked up, but it is taken only when the record
  // is written below, so a bad character line uses none up.
  const int free = requests_.FreePortraitCommand();
  if (free < 0) return AdvStep::kEnd;  // all eight in use: the command is dropped
  int slot = -1, chara = -1;
  if (!FindCharacter(&slot, &chara)) return AdvStep::kContinue;
  AdvPortraitCommand& p = requests_.portraits[free];
  // Rewrites the whole record, so nothing of the entry's previous command remains; the branches
  // then fill in only what their command has.
  p = {slot, chara, -1, -1, 0, 0, 0, code, 1};
  const int characterTable = kCharacterTableBase + chara;
  if (code == kAdvShowPortrait) {
    p.poseKey = std::max(FindParamIn(characterTable, 1, 1), 0);
    p.placement = std::max(FindParamIn(12, 0, 2), 0);
    // The place of the frame count depends on the command: parameter 3 for showing, 1 for hiding
    // and 2 for moving.
    p.frames = NotNegative(ParamInt(3));
    p.transition = std::max(FindParamIn(13, 0, 4), 0);
  } else if (code == kAdvHidePortrait) {
    p.frames = NotNegative(ParamInt(1));
    p.transition = std::max(FindParamIn(13, 0, 2), 0);
  } else {
    p.placement = std::max(FindParamIn(12, 0, 1), 0);
    p.frames = NotNegative(ParamInt(2));
  }
  waitCounter_ = 0;
  return AdvStep::kContinue;
}

AdvStep AdvScript::QueuedChange(int code) {
  AdvTimedQueue& queue = code == kAdvPoseVariant ? requests_.poseVariants
                         : code == kAdvPartSet   ? requests_.partSets
                         : code == kAdvPoseKey   ? requests_.variants
                                                 : requests_.attachments;
  // Pose variants and pose keys end the run when their queue is full, before any lookup; for the
  // other two a full queue is left to Push.
  if ((code == kAdvPoseVariant || code == kAdvPoseKey) && queue.Full()) return AdvStep::kEnd;
  int slot = -1, chara = -1;
  if (!FindCharacter(&slot, &chara)) return AdvStep::kContinue;
  const int characterTable = kCharacterTableBase + chara;
  switch (code) {
    case kAdvPoseVariant: {
      // In a character's table, column 0 holds part sets, column 1 pose keys, and the columns from
      // 2 on the variants of each pose key: pose key 1 has its variants in column 3. An unknown
      // pose key counts as 0, which keeps that column number valid.
      const int poseKey = std::max(FindParamIn(characterTable, 1, 2), 0);
      const int variant = FindParamIn(characterTable, poseKey + 2, 1);
      queue.Push(slot, chara, variant, poseKey, ParamInt(3));
      break;
    }
    case kAdvPartSet: queue.Push(slot, chara, FindParamIn(characterTable, 0, 1), -1, ParamInt(2)); break;
    case kAdvPoseKey: {
      // Not clamped to 0 here: an unknown pose key is queued as -1.
      const int poseKey = FindParamIn(characterTable, 1, 1);
      queue.Push(slot, chara, poseKey, poseKey, ParamInt(2));
      break;
    }
    default: {
      const int row = FindParamIn(15, 0, 1);
      queue.Push(slot, chara, row < 0 ? -1 : TableValue(15, 1, row), -1, ParamInt(2));
      break;
    }
  }
  return AdvStep::kContinue;
}

AdvStep AdvScript::MobCommand(int code) {
  const int free = requests_.FreeMobCommand();
  if (free < 0) return AdvStep::kEnd;
  const int row = FindParamIn(4, 0, 0);
  if (row < 0) return AdvStep::kContinue;
  AdvMobCommand& m = requests_.mobs[free];
  m = {TableValue(4, 1, row), -1, 0, 0, code, 1};
  // Hiding has no placement or frame count and, unlike showing and moving, leaves waitCounter_
  // alone.
  if (code != kAdvHideMob) {
    m.placement = std::max(FindParamIn(12, 0, 1), 0);
    m.frames = NotNegative(ParamInt(2));
    waitCounter_ = 0;
  }
  return AdvStep::kContinue;
}

AdvStep AdvScript::Fade(int code) {
  std::int32_t frames = ParamInt(0);
  // Without a valid count, fading out takes 30 frames, while fading in takes 0.
  if (frames < 0) frames = code == kAdvFadeOutWhite || code == kAdvFadeOutBlack ? 30 : 0;
  const float f = static_cast<float>(frames);
  switch (code) {
    case kAdvFadeInWhite: scriptFade_.FadeInWhite(f, 1.0f); break;
    case kAdvFadeOutWhite: scriptFade_.FadeOutWhite(f, 1.0f); break;
    case kAdvFadeInBlack: scriptFade_.FadeIn(f, 1.0f); break;
    default: scriptFade_.FadeOut(f, 1.0f); break;
  }
  return AdvStep::kEnd;
}

// Reads up to two pairs of variable and condition, parameters 0 and 1 and then 2 and 3, and stores
// the outcome in the current level. Inside a false branch the line is not evaluated and the level
// keeps its state.
AdvStep AdvScript::TestCondition() {
  if (InFalseBranch()) return AdvStep::kEnd;
  AdvConditionLevel& level = CondLevel();
  char variable[2][kKeyBufferSize], condition[2][kKeyBufferSize];
  for (int t = 0; t < 2; ++t) {
    ParamText(2 * t, variable[t], kKeyBufferSize);
    ParamText(2 * t + 1, condition[t], kKeyBufferSize);
    level.tests[t] = ParseEventCondition(variable[t], condition[t]);
  }
  // A pair without an operator is no test: the level takes the result of the
  // tests it has, and a line without any (the else line) inverts the level.
  const bool has[2] = {level.tests[0].op >= 0, level.tests[1].op >= 0};
  if (!has[0] && !has[1]) {
    level.isFalse = level.isFalse ? 0 : 1;
    return AdvStep::kContinue;
  }
  // Both tests have to hold when both are given; a pair without an operator has no say. The level
  // stores the opposite, so true leaves isFalse at 0.
  bool result = true;
  for (int t = 0; t < 2; ++t)
    if (has[t] && !EvaluateCondition(level.tests[t])) result = false;
  level.isFalse = result ? 0 : 1;
  return AdvStep::kContinue;
}

AdvStep AdvScript::SetVariable() {
  char name[kKeyBufferSize], word[kKeyBufferSize];
  ParamText(0, name, sizeof name);
  ParamText(1, word, sizeof word);
  std::int32_t value;
  // A pair variable keeps two flags in one value: bit 1 for ON and OFF, bit 0 for UNLOCK and LOCK.
  // Each word changes only its own bit, so 1 becomes 3 with ON and then 2 with LOCK. Any other
  // word is read as a number that replaces both.
  if (GetGameVarKind(name) == kGameVarPair) {
    value = GetGameVar(name);
    if (Is(word, "ON"))
      value |= 2;
    else if (Is(word, "OFF"))
      value &= ~2;
    else if (Is(word, "UNLOCK"))
      value |= 1;
    else if (Is(word, "LOCK"))
      value &= ~1;
    else
      value = ParamInt(1);
  } else {
    // Other kinds have no separate flags, so ON and UNLOCK both store 1, and OFF and LOCK both
    // store 0.
    value = Is(word, "ON") || Is(word, "UNLOCK") ? 1 : Is(word, "OFF") || Is(word, "LOCK") ? 0 : ParamInt(1);
  }
  SetGameVar(name, value);
  return AdvStep::kContinue;
}

AdvStep AdvScript::Arithmetic() {
  char name[kKeyBufferSize], op[kKeyBufferSize], operandName[kKeyBufferSize];
  ParamText(0, name, sizeof name);
  // A target that is not defined is left alone rather than created.
  if (!IsGameVarDefined(name)) return AdvStep::kContinue;
  ParamText(1, op, sizeof op);
  ParamText(2, operandName, sizeof operandName);
  // The operand may be the name of a variable or a plain number; a defined variable wins.
  const std::int32_t operand = IsGameVarDefined(operandName) ? GetGameVar(operandName) : ParamInt(2);
  std::int32_t value = GetGameVar(name);
  const int kind = GetGameVarKind(name);
  // 32-bit wrapping arithmetic, done unsigned so that it is defined.
  const auto a = static_cast<std::uint32_t>(value), b = static_cast<std::uint32_t>(operand);
  // Assignment works for every kind, arithmetic only outside bit and pair variables. An unknown
  // operator, a division by zero and INT_MIN / -1, whose result does not fit in 32 bits, all write
  // the old value back.
  if (Is(op, "=")) {
    value = operand;
  } else if (kind != kGameVarBit && kind != kGameVarPair) {
    if (Is(op, "+"))
      value = static_cast<std::int32_t>(a + b);
    else if (Is(op, "-"))
      value = static_cast<std::int32_t>(a - b);
    else if (Is(op, "*"))
      value = static_cast<std::int32_t>(a * b);
    else if (Is(op, "/") && operand != 0 && !(value == INT_MIN && operand == -1))
      value /= operand;
  }
  SetGameVar(name, value);
  return AdvStep::kContinue;
}

AdvStep AdvScript::Sound(int code) {
  const AdvSoundGroup group = code == kAdvMusic   ? AdvSoundGroup::kMusic
                              : code == kAdvVoice ? AdvSoundGroup::kVoice
                                                  : AdvSoundGroup::kEffects;
  char name[kAdvSoundNameSize], verbWord[kKeyBufferSize];
  ParamText(0, name, sizeof name);
  ParamText(1, verbWord, sizeof verbWord);
  const int verb = SoundVerb(verbWord);
  // Kept in 64 bits because it is doubled below: 30 is stored as 60, and a result too large for 32
  // bits is held at INT_MAX instead of overflowing.
  const std::int64_t time = NotNegative(ParamInt(2));
  std::int32_t volume = ParamInt(3);
  // A negative volume means the default of 100; a negative loop count for an effect means 1, while
  // music and voices always store 0.
  if (volume < 0) volume = 100;
  std::int32_t loops = 0;
  if (code == kAdvSoundEffect) {
    loops = ParamInt(4);
    if (loops < 0) loops = 1;
  }
  // Verb 0 asks for a slot with an empty name, the other verbs with the sound's own. Without a
  // slot the line has no effect.
  const int index = requests_.FindSoundSlot(group, verb == 0 ? "" : name);
  if (index < 0) return AdvStep::kContinue;
  AdvSoundSlot& s = requests_.sounds[index];
  std::memcpy(s.name, name, sizeof name);
  s.verb = verb;
  s.volume = volume;
  s.time = static_cast<std::int32_t>(std::min<std::int64_t>(time * 2, INT_MAX));
  s.loops = loops;
  s.counter = 0;
  s.dirty = 1;
  // Only verb 0 drops the slot's handle; the other verbs keep it, so they apply to the sound the
  // slot already has.
  if (verb == 0) s.handle = -1;
  return AdvStep::kContinue;
}

AdvStep AdvScript::RandomNext() {
  char names[2][kNameSize];
  ParamText(0, names[0], kNameSize);
  ParamText(1, names[1], kNameSize);
  // Picks either name with equal chance; with the second one empty, the first is taken without
  // drawing a random number.
  const int choice = names[1][0] ? (GetRandomGen().RangeI(0, 1) != 0 ? 1 : 0) : 0;
  // Copies the full fixed-size buffer, so currentName_ has to hold at least kNameSize bytes.
  std::memcpy(currentName_, names[choice], kNameSize);
  requests_.nextScript = 1;
  return AdvStep::kEnd;
}
