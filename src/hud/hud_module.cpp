#include "hud/hud_module.h"

#include "asset/load_queue.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/party/party_accessors.h"
#include "chara/party/party_hooks.h"
#include "chara/combat_words.h"
#include "core/timer.h"
#include "gamedata/game_record.h"
#include "hud/action_hud.h"
#include "hud/act_menu.h"
#include "hud/damage_numbers.h"
#include "hud/hud_controller.h"
#include "hud/hud_glue.h"
#include "hud/hud_neighbours.h"
#include "hud/field_map.h"
#include "hud/hud_gauges.h"
#include "hud/lock_on_marker.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "sound/action_voice.h"
#include "stage/quest_state.h"
#include "stage/event_hooks.h"
#include "stage/stage_scene_hooks.h"

namespace {

const SupportCharaHooks kSupportCharas{ResetSupportCharas, CheckSupportCharas};

void BindHudStep(LoadRequest* request) {
  BindHud();
  EndLoadRequest(request);
}

HudGaugeRecord GaugeRecord(const PartyHudGauges& g, const Vec4* position, std::uint32_t nameKey) {
  HudGaugeRecord r;
  r.hp = g.hitPoints;
  r.maxHp = g.maxHitPoints;
  r.corner = g.skillGauge;
  r.cornerMax = g.skillGaugeMax;
  r.special = g.specialGauge;
  r.specialMax = g.specialGaugeMax;
  r.position = position;
  r.nameKey = static_cast<NameKey>(nameKey);
  return r;
}

// The party's report of every frame lands in the HUD's shared slots, from
// which the gauge panel, the member rows, the hit counter and the map read.
PartyHudHooks MakePartyHooks() {
  PartyHudHooks h;
  h.setMember = [](int slot, const PartyHudMemberRecord& m) {
    HudGaugeRecord r = GaugeRecord(m.gauges, m.position, m.nameKey);
    r.downWait = m.respawnSeconds;
    r.flag0 = m.zero != 0;
    r.isLocal = m.isLocal != 0;
    r.targeted = m.hudSlotByte != 0;
    SetMemberGaugeRecord(slot, r);
  };
  h.setPlayer = [](int i, const PartyHudPlayerRecord& p) {
    HudGaugeRecord r = GaugeRecord(p.gauges, p.position, p.nameKey);
    r.flag0 = p.transformActive != 0;
    SetPlayerGaugeRecord(i, r);
  };
  h.setLocalSlot = SetLocalGaugeSlot;
  h.setEnemyView = [](int slot, int view) { SetTargetedMark(slot, view != 0); };
  h.setMapPlayer = AddPartyMapArrow;
  h.setMapLocal = [](const Vec4& position, float) { SetMapReference(position); };
  h.setLockOn = [](int on) { SetLockOnActive(on != 0); };
  h.getHitCount = GetQuestHitCount;
  // The report compares with the count it replaces: crossing 1000 and 5000
  // hits unlocks their achievements.
  h.setHitCount = ReportQuestHitCount;
  h.setComboDamage = [](float damage) { SetQuestComboDamage(static_cast<std::int32_t>(damage)); };
  h.setTargetDone = SetQuestTargetDone;
  h.supportCharaType = GetSupportCharaType;
  h.slotByte = [](int slot) { return IsTargetedMark(slot) ? 1 : 0; };
  h.setRespawnFlag = SetRevivePromptRequest;
  return h;
}

StageHudHooks MakeStageHooks() {
  StageHudHooks h = GetStageHudHooks();
  h.reset = [](CameraManager* cameras) {
    SetHudCameraManager(cameras);
    ResetHud();
  };
  h.queueLayouts = PrepareHud;
  h.prepareField = BindFieldMapToStage;
  h.resetPanels = ClearPlayerGaugeRecords;
  h.clearMarkers = ClearHudMarkers;
  h.update = [] {
    TickHud();
    TickHudNotice(GetFrameStep());
  };
  h.lateUpdate = UpdateHud;
  h.draw = DrawHud;
  h.debugOverlay = nullptr;
  h.release = ReleaseHud;
  h.resetCounters = ResetQuestCounters;
  h.isBusy = IsHudBusy;
  h.playLayout = SetupHudForQuest;
  h.startCountdown = StartCountdownBanner;
  h.countdownDone = AdvanceToStartBanner;
  h.startDone = IsQuestStartDone;
  h.isReady = IsStartBannerIdle;
  h.inPlayMode = ResumeHudPlay;
  h.startClearBanner = BeginQuestClearBanner;
  h.clearBannerDone = [] { return IsClearBannerIdle() && IsCountBannerIdle(); };
  h.startGameOver = BeginGameOverBanner;
  h.gameOverDone = IsGameOverWaitDone;
  h.startResults = BeginQuestResults;
  h.resultsDone = IsQuestResultsDone;
  h.openMenu = OpenActMenu;
  h.openMenuPage = OpenActMenuPage;
  h.menuChosen = IsActMenuResultReady;
  h.menuChoice = GetActMenuChoice;
  h.forgetChoice = ClearActMenuChoice;
  h.returnToPlay = ResumeFromActMenu;
  h.closePlayWidgets = ForceCloseActMenu;
  h.resetMenuState = CloseItemUse;
  h.clearItemWindowState = EndItemUse;
  h.openPauseView = EnterViewMode;
  h.closePauseView = LeaveViewMode;
  h.updatePauseView = TickViewMode;
  h.openHelp = OpenTutorialViewer;
  h.updateHelp = TickTutorialViewer;
  h.helpClosed = IsTutorialViewerClosed;
  h.openItemWindow = TryOpenItemUse;
  h.isItemUseMenuOpen = IsItemUseMenuOpen;
  h.setGoalCounter = SetRemainCount;
  h.drawVoiceCaption = DrawVoiceCaption;
  h.questTargetDone = GetQuestTargetDone;
  h.showQuestNotice = ShowHudQuestNotice;
  return h;
}

}  // namespace

void RegisterHudModule() {
  RegisterLoadKind(kLoadActionHud, BindHudStep, true);
  SetSupportCharaHooks(&kSupportCharas);
  SetStageHudHooks(MakeStageHooks());
  // A critical hit's number takes the digit picture's second row.
  CharaCombatHooks combat = GetCharaCombatHooks();
  combat.showDamageNumber = [](CCharacter* character, int damage, int critical, const Vec4& point) {
    RequestHudDamageNumber(point, damage, critical ? kDamageNumberLowerRow : kDamageNumberPlain, character);
  };
  // The local character's own report: its charge and the icons of its
  // running buffs, read by the gauge panel.
  combat.setChargeValue = [](int on, int value) { SetChargeValue(on != 0, value); };
  combat.clearBuffIcons = ClearStatusIcons;
  combat.showBuffIcon = [](int icon, int blink) { SetStatusIcon(icon, blink != 0); };
  SetCharaCombatHooks(combat);
  CharaHudHooks charaHud;
  charaHud.setLockOnShown = [](int shown) { SetLockOnActive(shown != 0); };
  charaHud.setTargetPanelPosition = SetLockOnTargetPos;
  charaHud.setTargetPanelName = SetLockOnTargetName;
  charaHud.setTargetPanelGauge = SetLockOnTargetGauge;
  // A down member's respawn countdown shows with the revive display.
  charaHud.showRespawn = [](int shown, int framesLeft) {
    SetRevivePromptRequest(shown != 0);
    SetReviveWaitFrames(shown ? framesLeft : 0);
  };
  // The pad brain calls support characters through their gauges and keeps
  // its commands while the item window is open.
  charaHud.tryCallSupport = CallSupportChara;
  charaHud.isItemUseMenuOpen = IsItemUseMenuOpen;
  SetCharaHudHooks(charaHud);
  SetPartyHudHooks(MakePartyHooks());
  // An item picked in the item window starts the local player's item use;
  // the item number is the use action's sub-state plus one.
  SetHudItemUseHook([](std::int32_t itemId) { return PartyLocalUseItem(itemId); });
  // The field's items, barriers and events mark themselves on the map.
  StageEventHooks events = GetStageEventHooks();
  events.addMarker = AddHudMarker;
  // The quest goal's events: the defeat target named, the remaining count
  // shown, and the quest's own progress and hit counts.
  events.setGoalTarget = [](int target) { SetHudGoal(target); };
  events.setRemainingCount = [](std::int32_t count) { SetRemainCount(true, count); };
  events.questTargetDone = GetQuestTargetDone;
  events.questHitCount = GetQuestHitCount;
  SetStageEventHooks(events);
  // The action-voice lines' texts go to the in-quest chat window; a pair
  // line carries no voice kind of its own, so its key is that of kind 0.
  SetActionVoiceHooks(
      GetOnlineFlag, [](const void* speaker, int line) { PostPartnerVoiceLine(line, speaker, 0); },
      [](const void* speaker, int line, int kind) { PostActVoiceLine(line, speaker, kind); });
}
