#pragma once
// Online parties made without a room: the room members' setups as the
// room's exchange would leave them, and a bare party of four (one member and
// one character a slot, no resources) for code that only replays and reads
// the slots.
#include <initializer_list>

#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/party_objects.h"
#include "chara/party/story_playable.h"
#include "gamedata/game_record.h"
#include "gamedata/net_member_queries.h"
#include "gamedata/play_state.h"
#include "stage/quest_state.h"

// Room member i of `members` plays character i at level 3; the others have
// no setup.
inline void SetRoomSetups(std::initializer_list<int> members) {
  ResetPartySetups();
  for (int i = 0; i < 4; ++i) ClearPartySetup(i);
  for (int i : members) {
    CharaSetupRecord setup{};
    setup.charaId = static_cast<std::int16_t>(i);
    setup.level = 3;
    SetPartySetup(i, setup);
  }
}

// Every member present, member 0 this machine; slot i holds member i with
// pool character i at full hit points of `maxHitPoints`.
inline void BuildBareOnlineParty(float maxHitPoints) {
  NetMemberQueryHooks hooks;
  hooks.is_present = [](int) { return true; };
  hooks.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(hooks);
  SetOnlineFlag(true);
  PartyReset();
  for (int i = 0; i < 4; ++i) {
    CStoryPlayable* c = GetPartyCharacter(i);
    c->SetMaxHitPoints(maxHitPoints);
    c->SetPartMaximum(0, maxHitPoints);
    c->SetHitPoints(maxHitPoints);
    PartyMember* m = PartyGetMember(i);
    m->SetForm(0, c);
    m->SelectForm(0);
    PartySlot* s = PartyEditSlot(i);
    s->members[0] = s->active = m;
    s->memberCount = 1;
  }
}
