/*
 * Turns a record's channel modes into three flat handler programs and runs them over an element's
 * state stream. Sizing, counting and installing each walk the kind's channel table in the same
 * order and resolve modes through FxChannelModeOf, so their results agree. Counting has to come
 * first, because installing fills only as many slots as each program's count allows. Modifier
 * children are reached through a cursor that skips every other child.
 */
#include "effect/machinery/fx_program.h"

#include <cstring>

#include "effect/fx_data.h"
#include "effect/machinery/fx_modifiers.h"

const float kFxZeroVec3[3] = {0.0f, 0.0f, 0.0f};
const float kFxZeroRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};

namespace {

std::uint32_t Word(const std::uint8_t* p) {
  // The copy reads the word whatever its alignment in the blob.
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool IsModifierType(std::uint32_t type) { return type >= kFxTypeModifierFirst && type <= kFxTypeModifierLast; }

// First modifier child at or after `index`.
std::uint32_t NextModifier(const FxModifierCursor& c, std::uint32_t index) {
  for (; index < c.count; ++index) {
    const std::uint8_t* child = FxModifierChild(c, index);
    if (child && IsModifierType(Word(child))) return index;
  }
  return c.count;
}

}  // namespace

const std::uint8_t* FxModifierChild(const FxModifierCursor& c, std::uint32_t index) {
  if (!c.array || index >= c.count) return nullptr;
  // Entries are 4-byte offsets from the blob's start; 0 marks an empty entry and gives null.
  const std::uint32_t at = Word(c.array + 4 * std::size_t(index));
  return at ? c.blob + at : nullptr;
}

FxModifierCursor FxModifierCursorAt(const std::uint8_t* blob, const std::uint8_t* record) {
  FxModifierCursor c{blob, nullptr, 0, 0};
  const std::uint32_t count = Word(record + offsetof(FxRecordHead, array_count));
  const std::uint32_t array = Word(record + offsetof(FxRecordHead, children));
  // A record without children keeps count 0 and a null array, so the search below ends at once and
  // the first take gives null.
  if (count && array) {
    c.array = blob + array;
    c.count = count;
  }
  c.index = NextModifier(c, 0);
  return c;
}

const std::uint8_t* FxModifierTake(FxModifierCursor* c) {
  const std::uint8_t* record = FxModifierChild(*c, c->index);
  // For children of types 9, 3 and 12 the index starts at 0 and goes to 2, then 3; from there each
  // take returns null and leaves the index alone.
  if (c->index < c->count) c->index = NextModifier(*c, c->index + 1);
  return record;
}

FxInstallCursor FxMakeInstallCursor(const std::uint8_t* blob, const std::uint8_t* record, std::uint8_t euler_order,
                                    std::uint8_t second_flag) {
  return {blob, record, FxModifierCursorAt(blob, record), euler_order, second_flag};
}

void FxRunBirthProgram(const FxHandlerProgram* program, FxBirthContext* context) {
  if (!program) return;
  // Slots are called without a null test, so all of them below count must be filled, and with
  // birth handlers, since the cast has to restore the type they were stored from.
  for (std::uint32_t i = 0; i < program->count; ++i) reinterpret_cast<FxBirthHandler>(program->handlers[i])(context);
}
void FxRunUpdateProgram(const FxHandlerProgram* program, FxElementContext* context) {
  if (!program) return;
  for (std::uint32_t i = 0; i < program->count; ++i) reinterpret_cast<FxUpdateHandler>(program->handlers[i])(context);
}
void FxRunApplyProgram(const FxHandlerProgram* program, FxApplyContext* context) {
  if (!program) return;
  for (std::uint32_t i = 0; i < program->count; ++i) reinterpret_cast<FxApplyHandler>(program->handlers[i])(context);
}

std::uint32_t FxChannelModeOf(const FxChannel& channel, const FxInstallCursor& cursor) {
  std::uint32_t mode = 0;
  switch (channel.source) {
    case FxChannelSource::kModeWord: mode = Word(cursor.record + channel.mode_offset); break;
    case FxChannelSource::kDerived: mode = channel.derive(cursor); break;
    case FxChannelSource::kModifiers: return 0;
  }
  // With 18 modes, 17 is kept and 18 becomes 0; derived modes pass through the same test.
  return mode < channel.mode_count ? mode : 0;
}

namespace {

FxAnyHandler HandlerOf(const FxChannelMode& m, int program) {
  switch (program) {
    case kFxBirthProgram: return reinterpret_cast<FxAnyHandler>(m.birth);
    case kFxUpdateProgram: return reinterpret_cast<FxAnyHandler>(m.update);
    default: return reinterpret_cast<FxAnyHandler>(m.apply);
  }
}

}  // namespace

std::uint32_t FxChannelsElementBytes(const FxKindChannels& kind, const FxInstallCursor& cursor) {
  std::uint32_t bytes = 0;
  for (int i = 0; i < kind.count; ++i) {
    const FxChannel& ch = kind.channels[i];
    if (ch.source == FxChannelSource::kModifiers) {
      bytes += FxModifierElementBytes(cursor);
      continue;
    }
    const std::uint32_t mode = FxChannelModeOf(ch, cursor);
    // The block counts once, although up to three handlers walk it.
    if (mode) bytes += ch.modes[mode].bytes;
  }
  return bytes;
}

void FxChannelsCountHandlers(std::uint32_t counts[3], const FxKindChannels& kind, const FxInstallCursor& cursor) {
  counts[0] = counts[1] = counts[2] = 0;
  for (int i = 0; i < kind.count; ++i) {
    const FxChannel& ch = kind.channels[i];
    if (ch.source == FxChannelSource::kModifiers) {
      const std::uint32_t n = FxCountModifierHandlers(cursor);
      // Two modifiers plus a parent link in mode 2, which has no birth handler, count as 2, 3 and
      // 3.
      for (int p = 0; p < 3; ++p) counts[p] += n;
      continue;
    }
    const std::uint32_t mode = FxChannelModeOf(ch, cursor);
    if (!mode) continue;
    for (int p = 0; p < 3; ++p)
      if (HandlerOf(ch.modes[mode], p)) ++counts[p];
  }
}

void FxChannelsInstallHandlers(FxHandlerProgram* programs[3], const FxKindChannels& kind,
                               const FxInstallCursor& cursor) {
  // Each program has its own index because a mode may lack a handler in one of them; the lengths
  // then differ while the channel order stays the same.
  std::uint32_t index[3] = {0, 0, 0};
  for (int i = 0; i < kind.count; ++i) {
    const FxChannel& ch = kind.channels[i];
    if (ch.source == FxChannelSource::kModifiers) {
      FxInstallModifierBirthHandlers(programs[kFxBirthProgram], &index[kFxBirthProgram], cursor);
      FxInstallModifierUpdateHandlers(programs[kFxUpdateProgram], &index[kFxUpdateProgram], cursor);
      FxInstallModifierSkipHandlers(programs[kFxApplyProgram], &index[kFxApplyProgram], cursor);
      continue;
    }
    const std::uint32_t mode = FxChannelModeOf(ch, cursor);
    if (!mode) continue;
    for (int p = 0; p < 3; ++p) {
      const FxAnyHandler h = HandlerOf(ch.modes[mode], p);
      // Counting and installing follow the same rules, so a program is never
      // too short; the test only guards a broken kind table.
      if (h && programs[p] && index[p] < programs[p]->count) programs[p]->handlers[index[p]++] = h;
    }
  }
}
