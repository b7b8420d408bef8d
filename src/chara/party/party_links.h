#pragma once
// Online the party joins players whose actions say they are ready to link
// into a link group of 2 to 4 sharing a link level (3 to 5) and a bonus (the
// sum of their charge gauges), and applies the support effects an action
// releases (heals, gauge, buffs, revival) to the party members in range.
#include <cstdint>

#include "core/math.h"

class CCharacter;
class CStoryPlayable;
struct ItemEffectRecord;

// Action category bits of a character's charge word.
constexpr std::uint32_t kLinkAttempt = 0x1;
constexpr std::uint32_t kLinkReady = 0x2;
constexpr std::uint32_t kLinkActing = 0x4;
constexpr std::uint32_t kLinkWaiting = 0x8;
constexpr std::uint32_t kLinkDone = 0x10;
constexpr int kLinkMemberShift = 8;
constexpr int kLinkExclusionShift = 12;

// Near-mask bit of player k at squared distance q: k within 600 units, 4+k
// within 1000, 8+k within 1800; 0 beyond.
std::uint32_t NearBitAt(int k, float q);

// One frame's view of the four slots as the local machine sees it.
struct LinkTables {
  int local = 0;
  bool active[4] = {};
  std::uint32_t bits[4] = {};
  std::uint32_t near[4] = {};
  float charge[4] = {};
};

// What the link resolution asks of each slot's character.
struct LinkOutcome {
  int level[4] = {};
  // KeepChargeValue with the bonus (a group of 2 or more was formed).
  bool keep[4] = {};
  float bonus[4] = {};
  // The slot whose character's facing the member takes (-1 none).
  int leader[4] = {-1, -1, -1, -1};
  // Forced into state (8, 10): refused into a link already under way.
  bool forced[4] = {};
  // The category bits after the resolution (the local slot's carry its
  // group and waiting bit; pair exclusions are set on any slot).
  std::uint32_t bits[4] = {};
};
LinkOutcome ResolvePartyLinks(const LinkTables& tables);

// A support effect released by `caster`'s action on `targets` (null entries
// skipped). Online every target within the radius is reached; offline the
// caster alone, without the range or defeated test and never the area's
// revive-or-heal.
void ApplySupportEffect(CCharacter* caster, const ItemEffectRecord& effect, float snapshotGauge,
                        CStoryPlayable* const* targets, int count);
void ApplyOfflineSupportEffect(CCharacter* caster, const ItemEffectRecord& effect);

// The online party update: gauge snapshots, the local slot's update and the
// replay of the others, distances, links, the revive prompt and the support
// effects of every slot.
void PartyOnlineUpdate();
