// The party in the running game on the demo data, the stage entered
// directly: an online party of two over the stage's loopback, member 1's
// payloads being member 0's own sent back a frame late, so that slot 1 is a
// puppet of the player, the two linking through the player's pad; and an
// offline party of two during the first wave, whose pad switches the
// members, casts the leader's healing skill and changes its form.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party.h"
#include "chara/party/party_accessors.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_links.h"
#include "chara/party/party_member.h"
#include "chara/party/party_voices.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/net_member_queries.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "hud/act_item_use.h"
#include "hud/hud_glue.h"
#include "hud/member_gauges.h"
#include "hud/quest_counters.h"
#include "platform/input/scripted_input.h"
#include "sound/action_voice.h"
#include "sound/sound_engine.h"
#include "stage/online_stage.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/quest_party.h"

namespace {

// The action numbers of the demo characters' first and second skills
// (attack entries 5 and 6) and of their ready link stance (entry 86).
constexpr int kFirstSkill = 131 + 5, kSecondSkill = 131 + 6;
constexpr int kReadyLinkAction = 217;
constexpr int kLinkCallAction = 216;
// The status bit of a character held by an enemy.
constexpr int kHeldStatus = 4;

class PartyGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(game_.RunUntil("the title with the loader idle",
                               [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
    const int quest = FindQuestIndex(NameHash("act_s001"));
    ASSERT_GE(quest, 0);
    SetQuestIndex(quest);
    FormQuestParty(GetQuestIndex());
    members_ = GetNetMemberQueryHooks();
    // The online quests here play their room through the stage's loopback.
    online_ = GetStageOnlineHooks();
    SetStageOnlineHooks(StageOnlineHooks{});
  }
  void TearDown() override {
    if (parent_) parent_->Kill();
    LoopbackReset();
    stage_parent::online.store(false);
    SetNetMemberQueryHooks(members_);
    SetStageOnlineHooks(online_);
    EXPECT_EQ(game_.Finish(), 0);
  }
  void StartStage(bool online) {
    // Two of item 1 in the first quest item slot, for the HUD's item use.
    AddItem(1);
    AddItem(1);
    GetItemRecord(1)->placed = 2;
    SetItemSlot(0, 1);
    stage_parent::online.store(online);
    parent_ = StartTask(GetRootTask(), stage_parent::Main, nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  // The pad of player 0: the buttons held from now on.
  void Pad(std::uint16_t buttons) {
    PadDeviceState pad;
    pad.buttons = buttons;
    pad.packet = ++packet_;
    in_->ConnectPad(pad);
  }

  ScopedScriptedInput in_;
  std::uint32_t packet_ = 0;
  GameHarness game_;
  CTask* parent_ = nullptr;
  NetMemberQueryHooks members_;
  StageOnlineHooks online_;
};

// Member 1 sends back what this machine sent the frame before, standing
// 300 units north of the player: a member mirrored onto the player's own
// place would push the player away every frame (bodies keep apart), walking
// it off the quay into the sea while the stage starts. 300 units is within
// the party's near range, so the two still count as near for a link.
void LoopMember0To1(int) {
  int length = 0;
  const unsigned char* sent = LoopbackLocalPayload(&length);
  if (!sent || length != kStagePayloadBytes) return;
  unsigned char copy[kStagePayloadBytes];
  std::memcpy(copy, sent, sizeof copy);
  PlayerNetState state;
  std::memcpy(&state, copy + kPayloadPartyStateAt, sizeof state);
  state.position[2] += 300.0f;
  std::memcpy(copy + kPayloadPartyStateAt, &state, sizeof state);
  LoopbackSetPayload(1, copy, length);
}

TEST_F(PartyGame, OnlineThePuppetFollowsThePlayerAndTheTwoLink) {
  LoopbackReset();
  LoopbackSetMember(1, true, false, false, kMemberPhaseInStage);
  NetMemberQueryHooks room;
  room.is_present = [](int i) { return i == 0 || i == 1; };
  room.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(room);
  FormRoomParty(2);
  StartStage(true);
  ASSERT_TRUE(game_.RunUntil(
      "play", [] { return GetStagePhase() == kPhasePlay && PartySlotIsActive(1); }, LoopMember0To1));
  CStoryPlayable* player = GetLocalStoryPlayer();
  ASSERT_NE(player, nullptr);
  CCharacter* puppet = PartySlotGetCast(1);
  ASSERT_NE(puppet, nullptr);
  ASSERT_NE(puppet, player);

  // The player is hurt, steps between two places 200 units apart (so that
  // the puppet, a frame behind, never stands in it) and starts the guard: a
  // frame later the puppet is where the player was, in the same action, with
  // the same hit points.
  const Vec4 home = *player->GetPosition();
  auto drive = [&](int frame) {
    player->SetHitPoints(player->GetMaxHitPoints() * 0.5f);
    player->SetPosition(Vec4(home.x + (frame % 2 ? 200.0f : 0.0f), home.y, home.z, 0.0f));
    LoopMember0To1(frame);
  };
  player->PlayActionByIndex(43, 0);
  ASSERT_TRUE(game_.RunUntil(
      "the puppet in the guard",
      [&] {
        const PlayerNetState* r = PartyReceivedNetState(1);
        return r && r->action == 43 && puppet->GetActionNumber() == 43;
      },
      drive));
  ASSERT_TRUE(game_.RunFrames(3, drive));
  const PlayerNetState* r = PartyReceivedNetState(1);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(puppet->GetPosition()->x, r->position[0]);
  EXPECT_FLOAT_EQ(puppet->GetPosition()->z, r->position[2]);
  EXPECT_FLOAT_EQ(puppet->GetHitPoints(), std::fmin(r->hitPoints, puppet->GetMaxHitPoints()));
  EXPECT_FLOAT_EQ(r->hitPoints, player->GetMaxHitPoints() * 0.5f);
  EXPECT_EQ(puppet->GetActionNumber(), r->action);
  const ModelObject* body = puppet->GetModel(2, -1);
  ASSERT_TRUE(body && body->IsLoaded());
  EXPECT_FLOAT_EQ(body->GetMotionFrame(), r->motionFrame) << "the motion frame is the sent one";
  EXPECT_FALSE(PartyIsWiped());

  // The player holds the special button with no gauge for the special and
  // takes the demo characters' ready link stance (action 217, attack entry
  // 86) through its pad brain and state machine, whose attack start marks it
  // ready; the puppet follows it into the same action from the looped-back
  // record, whose link word carries that mark. Both ready and near: the two
  // slots link at level 3.
  ASSERT_TRUE(game_.RunUntil(
      "the player back in neutral", [&] { return player->GetState() == 0; }, drive));
  ASSERT_LT(player->GetSpecialGauge(), 30.0f) << "the special itself would start";
  Pad(kPadLeftShoulder | kPadX);
  auto ready = [&](int frame) {
    player->SetHitPoints(player->GetMaxHitPoints() * 0.5f);
    LoopMember0To1(frame);
  };
  ASSERT_TRUE(game_.RunUntil(
      "the player in the ready stance", [&] { return player->GetActionNumber() == kReadyLinkAction; }, ready));
  EXPECT_TRUE(player->IsInState(3, -1)) << "taken as an attack";
  ASSERT_TRUE(game_.RunUntil(
      "the puppet in the ready stance and the two linked",
      [&] {
        return puppet->GetActionNumber() == kReadyLinkAction &&
               player->GetStateMachineWords().requestedChargeLevel == 3;
      },
      ready));
  EXPECT_EQ(player->GetActionNumber(), kReadyLinkAction) << "the stance holds while the link resolves";
  EXPECT_EQ(player->GetStateMachineWords().releasedChargeLevel, 3);
  EXPECT_EQ((player->GetChargeWord() >> kLinkMemberShift) & 0x3u, 0x3u) << "slots 0 and 1 in the group";
  const PlayerNetState* sent = PartyReceivedNetState(1);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->action, kReadyLinkAction);
  EXPECT_TRUE(sent->linkWord & kLinkReady) << "slot 1 is ready through its record";
  EXPECT_FLOAT_EQ(player->GetStateMachineWords().keptChargeValue, player->GetChargeGauge() + sent->chargeGauge)
      << "the bonus is the two slots' charge";

  // The HUD's member rows show the party's report: the puppet's row with its
  // name and hit points, none for the local player.
  ASSERT_TRUE(game_.RunFrames(2, ready));
  const HudGaugeRecord& row = GetMemberGaugeRecord(1);
  EXPECT_EQ(row.nameKey, puppet->GetCharaHash());
  EXPECT_EQ(row.hp, static_cast<int>(puppet->GetHitPoints()));
  EXPECT_EQ(row.maxHp, static_cast<int>(puppet->GetMaxHitPoints()));
  EXPECT_TRUE(GetMemberGaugeRecord(0).isLocal);
  EXPECT_FALSE(GetMemberGauges().Row(0).shown) << "the local player has no member row";
  ASSERT_TRUE(GetMemberGauges().Row(1).shown);
  EXPECT_FLOAT_EQ(GetMemberGauges().Row(1).hpRatio, static_cast<float>(row.hp) / static_cast<float>(row.maxHp));
  EXPECT_LT(GetMemberGauges().Row(1).hpRatio, 1.0f) << "the player's hurt shows on its puppet's row";
  EXPECT_EQ(GetPartyHudFeed().members[1].nameKey, puppet->GetCharaHash());

  // Let go inside the stance, the special ends it in the link call, and the
  // two are no longer linked.
  Pad(0);
  ASSERT_TRUE(game_.RunUntil(
      "the link call", [&] { return player->GetActionNumber() == kLinkCallAction; }, ready));
  ASSERT_TRUE(game_.RunUntil(
      "the link broken up",
      [&] { return player->GetState() == 0 && player->GetStateMachineWords().requestedChargeLevel != 3; }, ready));
}

// The paired special is a state action: state (8, 2) plays row 162. Its
// number goes out in the player's record like any other, and the puppet
// plays it as that row in that state, not as the attack entry the number
// would name from 131 on (entry 31, which holds no action).
TEST_F(PartyGame, OnlineThePuppetReplaysThePairedSpecialAsItself) {
  LoopbackReset();
  LoopbackSetMember(1, true, false, false, kMemberPhaseInStage);
  NetMemberQueryHooks room;
  room.is_present = [](int i) { return i == 0 || i == 1; };
  room.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(room);
  FormRoomParty(2);
  StartStage(true);
  ASSERT_TRUE(game_.RunUntil(
      "play", [] { return GetStagePhase() == kPhasePlay && PartySlotIsActive(1); }, LoopMember0To1));
  CStoryPlayable* player = GetLocalStoryPlayer();
  ASSERT_NE(player, nullptr);
  CCharacter* puppet = PartySlotGetCast(1);
  ASSERT_NE(puppet, nullptr);
  // The player enters the paired special's state as its state machine does
  // (its partner's call is not part of this), again while it has left it
  // before the puppet saw it.
  constexpr int kPairedSpecial = 162;
  auto special = [&](int frame) {
    if (!player->IsInState(8, 2)) player->ChangeState(8, 2, nullptr, -1, 0);
    LoopMember0To1(frame);
  };
  special(0);
  ASSERT_EQ(player->GetActionNumber(), kPairedSpecial);
  ASSERT_TRUE(game_.RunUntil(
      "the puppet in the paired special", [&] { return puppet->GetActionNumber() == kPairedSpecial; }, special, 60));
  EXPECT_TRUE(puppet->IsInState(8, 2)) << "state " << puppet->GetState() << ", " << puppet->GetSubState();
  EXPECT_EQ(puppet->GetLastActionIndex(), kPairedSpecial) << "the special's own row";
  const ModelObject* body = puppet->GetModel(2, -1);
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->GetMotion(), nullptr) << "the row's motion plays";
}

// The live, undefeated enemies on the field.
int StandingEnemies() {
  int n = 0;
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i)
    if (m->IsAlive(i) && !m->GetBody(i).IsDefeated()) ++n;
  return n;
}

// Whether a voice player is speaking one of the lines its voice set gives
// for the named line `row`.
bool SpeaksNamedLine(CCharaActVoice* player, int row) {
  auto* voice = dynamic_cast<CCharaActVoiceM*>(player);
  if (!voice || !voice->IsSpeaking() || !voice->voiceSet || !voice->voiceSet->specialRows ||
      row >= voice->voiceSet->specialRowCount)
    return false;
  const VoiceRow& lines = voice->voiceSet->specialRows[row];
  for (int i = 0; i < lines.count; ++i)
    if (voice->cueId == MakeSoundCueId(voice->bank, voice->voiceSet->specialLineCues[lines.lines[i]])) return true;
  return false;
}

// An offline party of two during the quest's first wave, played through the
// pad: the partner switches in and out, comments when the leader is hurt,
// the leader's first skill heals it, and its form changes; the HUD's player
// records follow each step, and the HUD's item use starts the leader's.
TEST_F(PartyGame, OfflineDuringAWaveThePadSwitchesHealsAndTransforms) {
  ASSERT_EQ(GetPartyCount(), 2);
  StartStage(false);
  ASSERT_TRUE(game_.RunUntil("play", [] { return GetStagePhase() == kPhasePlay && GetLocalStoryPlayer(); }));
  const PartySlot* slot = PartyGetSlot(0);
  CStoryPlayable* first = GetLocalStoryPlayer();
  CStoryPlayable* second = slot->standby->GetCharacter();
  ASSERT_NE(second, nullptr);
  const std::uint32_t firstKey = first->GetCharaHash();

  // Walked into its area, the first enemy of the wave comes.
  first->SetPosition(Vec4(0, 0, 600, 1));
  ASSERT_TRUE(game_.RunUntil("the first enemy", [] { return StandingEnemies() > 0; }));

  // L1 with circle asks for the partner (tapped until the switch runs; an
  // enemy's blow may hold the leader for a while).
  auto askWith = [&](CStoryPlayable* asking) {
    return [&, asking](int frame) {
      const bool ask = !slot->switching && slot->active->GetCharacter() == asking;
      Pad(ask ? (frame % 6 < 3 ? kPadLeftShoulder : kPadLeftShoulder | kPadB) : 0);
    };
  };
  ASSERT_TRUE(game_.RunUntil(
      "the switch under way", [&] { return slot->switching != 0; }, askWith(first)));
  Pad(0);
  ASSERT_TRUE(game_.RunUntil("the swap", [&] { return slot->activeIndex == 1; }));
  EXPECT_TRUE(slot->switching) << "the swap comes inside the cut-in";
  EXPECT_GT(PartyCommentCooldown(), 0) << "the partner keeps quiet after the swap";
  ASSERT_TRUE(game_.RunUntil("the switch over", [&] { return slot->switching == 0; }));
  EXPECT_EQ(slot->activeIndex, 1);
  EXPECT_EQ(GetLocalStoryPlayer(), second);
  EXPECT_EQ(GetPartyHudFeed().players[0].nameKey, second->GetCharaHash());
  EXPECT_EQ(GetPartyHudFeed().players[1].nameKey, firstKey);
  EXPECT_EQ(GetPartyHudFeed().activeIndex, 1);
  EXPECT_EQ(PartyCommentCooldown(), 0);

  // And back.
  ASSERT_TRUE(game_.RunUntil(
      "the second switch under way", [&] { return slot->switching != 0; }, askWith(second)));
  Pad(0);
  ASSERT_TRUE(game_.RunUntil("the second switch over", [&] { return slot->switching == 0; }));
  EXPECT_EQ(slot->activeIndex, 0);
  EXPECT_EQ(GetLocalStoryPlayer(), first);
  EXPECT_EQ(GetPartyHudFeed().players[0].nameKey, firstKey);
  EXPECT_EQ(GetPartyHudFeed().players[1].nameKey, second->GetCharaHash());
  EXPECT_EQ(GetPartyHudFeed().activeIndex, 0);

  // The leader's hit points fall under half: the partner comments on it.
  ASSERT_TRUE(game_.RunUntil("the partner free to comment", [] { return PartyCommentCooldown() == 0; }));
  const float max = first->GetMaxHitPoints();
  ASSERT_GT(max, 0.0f);
  CCharaActVoice* partnerVoice = slot->standby->GetVoicePlayer();
  ASSERT_NE(partnerVoice, nullptr);
  first->SetHitPoints(max * 0.45f);
  ASSERT_TRUE(
      game_.RunUntil("the partner's comment on the leader's hurt", [&] { return SpeaksNamedLine(partnerVoice, 4); }));
  EXPECT_EQ(GetPartyHudFeed().players[0].gauges.hitPoints, static_cast<std::int32_t>(first->GetHitPoints()));

  // R1 with a face button tapped until the skill `action` runs; while it
  // runs, the largest rise of `value` from one frame to the next goes into
  // `rise` (looked for frame by frame, since the enemy's claws or the
  // skill's own hits may move the value too).
  auto castWatching = [&](int action, std::uint16_t face, std::function<float()> value, float* rise) {
    return [&, action, face, value, rise, last = value()](int frame) mutable {
      const bool casting = first->GetActionNumber() == action;
      Pad(!casting && frame % 6 < 2 ? kPadRightShoulder | face : 0);
      if (casting) *rise = std::fmax(*rise, value() - last);
      last = value();
    };
  };

  // R1 with square starts the first skill, whose heal event gives the
  // caster back a fifth of its hit points at frame 8 of the skill.
  first->SetHitPoints(max * 0.3f);
  float rise = 0.0f;
  ASSERT_TRUE(game_.RunUntil(
      "the skill's heal", [&] { return rise > 0.0f; },
      castWatching(
          kFirstSkill, kPadX, [&] { return first->GetHitPoints(); }, &rise)));
  EXPECT_NEAR(rise, max * 0.2f, 1.0f);
  Pad(0);

  // R1 with triangle starts the second skill, whose support event fills 30
  // points of the special gauge at once (its hits add half a point each on
  // other frames).
  ASSERT_TRUE(game_.RunUntil("the first skill over", [&] { return first->GetActionNumber() != kFirstSkill; }));
  first->SetSkillGauge(CCharacter::kSkillGaugeCap);
  first->SetSpecialGauge(0.0f);
  float specialRise = 0.0f;
  ASSERT_TRUE(game_.RunUntil(
      "the second skill's gauge gain", [&] { return specialRise >= 1.0f; },
      castWatching(
          kSecondSkill, kPadY, [&] { return first->GetSpecialGauge(); }, &specialRise)));
  EXPECT_NEAR(specialRise, 30.0f, 0.5f);
  Pad(0);
  ASSERT_TRUE(game_.RunUntil("the second skill over", [&] { return first->GetActionNumber() != kSecondSkill; }));

  // L1 with cross changes the leader's form once the special gauge holds 30;
  // the HUD's record of the active member shows the transformed form.
  PartyMember* leader = slot->active;
  CStoryPlayable* transformed = leader->GetForm(1);
  ASSERT_NE(transformed, nullptr);
  ASSERT_EQ(GetPartyHudFeed().players[0].transformActive, 0);
  ASSERT_TRUE(game_.RunUntil(
      "the form change under way", [&] { return leader->IsChangingForm(); },
      [&](int frame) {
        first->SetSpecialGauge(30.0f);
        Pad(frame % 6 < 3 ? kPadLeftShoulder : kPadLeftShoulder | kPadA);
      }));
  Pad(0);
  ASSERT_TRUE(game_.RunUntil("the form change done", [&] { return !leader->IsChangingForm(); }));
  EXPECT_EQ(GetLocalStoryPlayer(), transformed);
  ASSERT_TRUE(game_.RunFrames(1));
  EXPECT_EQ(GetPartyHudFeed().players[0].transformActive, 1);
  EXPECT_EQ(GetPartyHudFeed().players[0].nameKey, transformed->GetCharaHash());
  EXPECT_EQ(GetPartyHudFeed().players[1].nameKey, second->GetCharaHash());
  EXPECT_TRUE(StandingEnemies() > 0 || GetEnemyManager()->GetDefeatCount() > 0) << "still in the wave";

  // The HUD's item use: item n from the quest's item slot puts the
  // transformed leader into (11, n - 1) when it may change state and takes
  // one from the slot; while the leader is held the item is refused and
  // stays in the slot.
  ASSERT_TRUE(game_.RunUntil("the leader free", [&] { return transformed->IsInState(0, -1); }));
  ASSERT_EQ(GetItemSlotItem(0), 1);
  ASSERT_EQ(GetItemSlotItemCount(0), 2);
  const std::int32_t usedBefore = GetItemsUsed();
  UseQuestItemSlot(0);
  EXPECT_TRUE(transformed->IsInState(11, 0));
  EXPECT_EQ(GetItemSlotItemCount(0), 1);
  EXPECT_EQ(GetItemsUsed(), usedBefore + 1);
  ASSERT_TRUE(game_.RunUntil("the item used", [&] { return transformed->IsInState(0, -1); }));
  transformed->SetStatusBit(kHeldStatus);
  UseQuestItemSlot(0);
  EXPECT_TRUE(transformed->IsInState(0, -1));
  EXPECT_EQ(GetItemSlotItemCount(0), 1);
  EXPECT_EQ(GetItemsUsed(), usedBefore + 1);
}

}  // namespace
