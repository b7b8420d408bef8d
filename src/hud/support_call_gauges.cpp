/*
 * Runs two support-call gauges, each with its own charge, state, pictures and effect. A gauge
 * charges, flashes, waits ready for Call, flashes again while it empties, and goes back to
 * charging once its effect is over. Update turns the charge and the bound buttons into picture
 * cells and rectangles and steps the states; Draw only reads the result. Reset sets the starting
 * state and BindPictures supplies the textures, so both belong before the first Draw. The free
 * functions at the end work on the one shared object.
 */
#include "hud/support_call_gauges.h"

#include <cmath>

#include "chara/character.h"
#include "gamedata/system_record.h"
#include "chara/party/party_objects.h"
#include "chara/party/party.h"
#include "chara/party/story_playable.h"
#include "chara/support_services.h"
#include "graphics/screen_quad.h"
#include "hud/action_hud.h"
#include "hud/hud_neighbours.h"
#include "stage/quest_state.h"
#include "ui/ui_asset_groups.h"

namespace {

SupportCallGauges g_support;
// When set, these targets replace the live lookup. Only the pointer is kept, so the struct must
// outlive its use here; null goes back to the live characters.
const SupportCallTargets* g_targets = nullptr;

constexpr float kPi = 3.14159265f;
// A gauge fills in about 1000 steps, and a flash at 0.2 a step passes pi on its 16th.
constexpr float kChargeStep = 0.001f;
constexpr float kFlashStep = 0.2f;
constexpr float kBlinkStep = 0.261f;
constexpr int kBlinkFrames = 90;
constexpr int kCallActions[2] = {20, 21};
constexpr int kReadyLine = 7;

constexpr SupportRect kPortrait[2] = {{-3, 391, 69, 455}, {62, 359, 134, 423}};
constexpr SupportRect kPrompts[2][3] = {{{11, 353, 43, 385}, {-1, 379, 31, 411}, {31, 375, 63, 407}},
                                        {{75, 321, 107, 353}, {63, 347, 95, 379}, {95, 343, 127, 375}}};
// Prompt 4 by class: single button, two-part, three-part.
constexpr SupportRect kPromptLast[2][3] = {{{16, 376, 48, 408}, {16, 377, 48, 409}, {15, 372, 47, 404}},
                                           {{80, 344, 112, 376}, {80, 345, 112, 377}, {79, 340, 111, 372}}};

struct Cell {
  int c, r;
};
constexpr Cell kSingle[12] = {{0, 2}, {0, 3}, {0, 0}, {0, 1}, {1, 0}, {1, 1},
                              {0, 6}, {0, 4}, {0, 7}, {0, 5}, {1, 4}, {1, 5}};
constexpr Cell kJoin{1, 6};

enum PromptClass { kSingleButton, kTwoPart, kThreePart };

// Combos 12 to 15 and 20 to 23 are two-part. A negative combo would count as a single button, so
// callers rule it out first.
PromptClass ClassOf(int combo) {
  if (combo < 12) return kSingleButton;
  if (combo >= 16 && combo <= 19) return kThreePart;
  return kTwoPart;
}

// The button sheet has 2 columns and 8 rows: cell {1, 4} covers u 0.5 to 1 and v 0.5 to 0.625.
void SetCell(SupportPicture& p, Cell cell) {
  p.u0 = 0.5f * static_cast<float>(cell.c);
  p.v0 = 0.125f * static_cast<float>(cell.r);
  p.u1 = 0.5f * static_cast<float>(cell.c + 1);
  p.v1 = 0.125f * static_cast<float>(cell.r + 1);
}

void SetUv(SupportPicture& p, float u0, float v0, float u1, float v1) {
  p.u0 = u0;
  p.v0 = v0;
  p.u1 = u1;
  p.v1 = v1;
}

std::uint8_t* SetFlagByte(std::uint8_t* flag) {
  *flag = 1;
  return flag;
}
std::uint8_t* ClearFlagByte(std::uint8_t* flag) {
  *flag = 0;
  return flag;
}
bool IsFlagByteClear(const std::uint8_t* flag) { return *flag == 0; }

// The buffs of a call go to the character whole: a pair whose duration is
// above 0 replaces what the character had.
void GiveBuffs(CCharacter* c, float attack, float attackFrames, float defence, float defenceFrames, float stateFrames) {
  if (!c) return;
  CCharacter::BuffRecord r{};
  r.buffs[0][0] = attack;
  r.buffs[0][1] = attackFrames;
  r.buffs[1][0] = defence;
  r.buffs[1][1] = defenceFrames;
  r.guardTime = stateFrames;
  c->ApplyBuffs(r);
}

void HealIfAlive(CCharacter* c) {
  // Adds 15 percent of the maximum, 30 for a maximum of 200. A character at 0 hit points is left
  // alone, so this heals but does not revive.
  if (c && c->GetHitPoints() > 0.0f) c->AddToPartGauge(0, c->GetMaxHitPoints() * 0.15f);
}

// Kinds 1, 2, 5 and 7 act on the local character, while 3, 4 and 6 act on the two members. The
// status effect is played on the local character in each case.
void RunKind(std::int32_t kind) {
  const SupportCallTargets t = GetSupportCallTargets();
  switch (kind) {
    case 1:
      GiveBuffs(t.local, 1.15f, 900, 0, 0, 0);
      PlayCharaStatusEffect(t.local, 7);
      break;
    case 2:
      GiveBuffs(t.local, 0, 0, 1.15f, 900, 0);
      PlayCharaStatusEffect(t.local, 8);
      break;
    case 3:
    case 6:
      HealIfAlive(t.member0);
      HealIfAlive(t.member1);
      PlayCharaStatusEffect(t.local, 0);
      break;
    case 4:
      if (t.member0) t.member0->AddSpecialGauge(20.0f);
      if (t.member1) t.member1->AddSpecialGauge(20.0f);
      PlayCharaStatusEffect(t.local, 6);
      break;
    case 5:
      GiveBuffs(t.local, 1.1f, 600, 1.1f, 600, 0);
      PlayCharaStatusEffect(t.local, 7);
      PlayCharaStatusEffect(t.local, 8);
      break;
    case 7:
      GiveBuffs(t.local, 0, 0, 0, 0, 600);
      PlayCharaStatusEffect(t.local, 10);
      break;
    default: break;
  }
}

void DrawPicture(const SupportPicture& p, const SupportRect& r, float red, float green, float blue, float alpha) {
  ScreenQuad& q = GetScreenQuad();
  ScreenQuad::SetDepth(q, 0.0f);
  ScreenQuad::SetColor(q, red, green, blue, alpha);
  ScreenQuad::SetDefaultUV(q);
  DrawScreenQuad(QuadRect{r.x0, r.y0, r.x1, r.y1}, QuadTexSource{p.texture, p.u0, p.v0, p.u1, p.v1});
}

}  // namespace

void SupportEffect::Reset() {
  active = false;
  kind = kSupportEffectNone;
  for (std::uint8_t& f : flags) f = 0;
}

void SupportEffect::Start(std::int32_t k) {
  // A running effect is not replaced. Callers must pass a kind from 1 to 7, as Call does, because
  // Run skips others and they would stay active.
  if (active) return;
  active = true;
  kind = k;
  if (k >= 1 && k <= 7) SetFlagByte(&flags[k]);
}

void SupportEffect::Run() {
  if (!active || kind < 1 || kind > 7) return;
  RunKind(kind);
  // The effects are instant: each is over as soon as it has been applied.
  if (IsFlagByteClear(ClearFlagByte(&flags[kind]))) active = false;
}

SupportCallGauges& GetSupportCallGauges() { return g_support; }

void SetSupportCallTargets(const SupportCallTargets* targets) { g_targets = targets; }

SupportCallTargets GetSupportCallTargets() {
  if (g_targets) return *g_targets;
  SupportCallTargets t;
  t.local = GetLocalPlayerCharacter();
  t.member0 = PartyMember0Character();
  t.member1 = PartyMember1Character();
  return t;
}

void SupportCallGauges::Reset() {
  for (int s = 0; s < 2; ++s) {
    SupportCallGauge& g = gauges_[s];
    g.type = GetSupportCharaType(s);
    g.charge = 0.0f;
    g.state = kSupportCharging;
    for (SupportPicture* p : {&g.portrait, &g.cover, &g.glow, &g.flash}) SetUv(*p, 0, 0, 1, 1);
    for (SupportPicture& p : g.prompt) SetUv(p, 0, 0, 1, 1);
    g.blinkA = g.blinkB = g.phase = 0.0f;
    g.frameCounter = 0;
    g.effect.Reset();
    g.portraitRect = kPortrait[s];
    // With -1 the prompts stay hidden until UpdateButtonPictures finds a button.
    g.combo = -1;
  }
}

void SupportCallGauges::BindPictures() {
  const DeviceTexture* sheet = GetSupportUiTexture();
  const DeviceTexture* buttons = GetSupportUiTextureB();
  for (SupportCallGauge& g : gauges_) {
    g.portrait.texture = g.cover.texture = g.glow.texture = g.flash.texture = sheet;
    for (SupportPicture& p : g.prompt) p.texture = buttons;
  }
}

void SupportCallGauges::UpdatePictureUVs() {
  for (SupportCallGauge& g : gauges_) {
    // The sheet is a 4 by 4 grid filled down each column: type 6 is column 1, row 2, so u 0.25 to
    // 0.5 and v 0.5 to 0.75.
    const float column = static_cast<float>(g.type / 4), row = static_cast<float>(g.type % 4);
    SetUv(g.portrait, 0.25f * column, 0.25f * row, 0.25f * (column + 1), 0.25f * (row + 1));
    // The cover shrinks upwards as the gauge fills: a charge of 0.4 leaves v1 at 0.15, which
    // UpdateRects turns into a height of 0.15 / 0.25 * 64 = 38.4.
    SetUv(g.cover, 0.0f, 0.0f, 0.25f, 0.25f - 0.25f * g.charge);
    SetUv(g.glow, 0.75f, 0.75f, 1.0f, 1.0f);
    SetUv(g.flash, 0.0f, 0.0f, 0.25f, 0.25f);
  }
}

void SupportCallGauges::UpdateRects() {
  for (int s = 0; s < 2; ++s) {
    SupportCallGauge& g = gauges_[s];
    g.portraitRect = kPortrait[s];
    g.coverRect = kPortrait[s];
    g.coverRect.y1 = g.coverRect.y0 + g.cover.v1 / 0.25f * 64.0f;
    for (int i = 0; i < 3; ++i) g.promptRect[i] = kPrompts[s][i];
    const int combo = FindButtonCommand(kCallActions[s]);
    if (combo >= 0 && combo < kLogicalButtonCount) g.promptRect[3] = kPromptLast[s][ClassOf(combo)];
  }
}

void SupportCallGauges::UpdateButtonPictures() {
  for (int s = 0; s < 2; ++s) {
    SupportCallGauge& g = gauges_[s];
    const int combo = FindButtonCommand(kCallActions[s]);
    g.combo = combo >= 0 && combo < kLogicalButtonCount ? combo : -1;
    if (g.combo < 0) continue;
    if (g.combo < 12) {
      SetCell(g.prompt[3], kSingle[g.combo]);
    } else if (ClassOf(g.combo) == kThreePart) {
      SetCell(g.prompt[0], Cell{1, 1});
      SetCell(g.prompt[1], Cell{1, 0});
      constexpr Cell kThird[4] = {{0, 2}, {0, 3}, {0, 0}, {0, 1}};
      SetCell(g.prompt[2], kThird[g.combo - 16]);
      SetCell(g.prompt[3], kJoin);
    } else {
      // 12-15 a shoulder with a face button, 20-23 two face buttons.
      constexpr Cell kTwo[8][2] = {{{1, 1}, {0, 2}}, {{1, 1}, {0, 3}}, {{1, 1}, {0, 0}}, {{1, 1}, {0, 1}},
                                   {{0, 2}, {0, 3}}, {{0, 3}, {0, 0}}, {{0, 0}, {0, 1}}, {{0, 2}, {0, 1}}};
      // Closes the gap left by the three-part combos: 12 to 15 become 0 to 3, and 20 to 23 become
      // 4 to 7.
      const int i = g.combo < 16 ? g.combo - 12 : g.combo - 16;
      SetCell(g.prompt[1], kTwo[i][0]);
      SetCell(g.prompt[2], kTwo[i][1]);
      SetCell(g.prompt[3], kJoin);
    }
  }
}

void SupportCallGauges::StepStates() {
  // Online, both gauges stand still in the state they have.
  if (GetOnlineFlag()) return;
  for (int s = 0; s < 2; ++s) {
    SupportCallGauge& g = gauges_[s];
    switch (g.state) {
      case kSupportCharging:
        g.charge += kChargeStep;
        if (g.charge >= 1.0f) {
          g.state = kSupportReadyFlash;
          PlaySupportCharaVoice(s, kReadyLine);
        }
        break;
      case kSupportReadyFlash:
        g.phase += kFlashStep;
        // Glow and prompt follow the rising half of the flash.
        if (std::sin(g.phase) > std::sin(g.blinkB)) g.blinkA = g.blinkB = g.phase;
        // By now blinkB has stopped near the flash's peak: from 0 it follows phase up to 1.6 and
        // ignores 1.8, whose sine is lower. The prompt therefore stays bright through the ready
        // state.
        if (g.phase > kPi) {
          g.state = kSupportReady;
          g.phase = 0.0f;
        }
        break;
      case kSupportReady:
        ++g.frameCounter;
        // The glow pulses until the count reaches 90, then holds at the prompt's steady
        // brightness. The count goes back to 0 before charging restarts, so the next ready state
        // pulses again.
        if (g.frameCounter < kBlinkFrames) {
          g.blinkA += kBlinkStep;
          if (g.blinkA > kPi) g.blinkA = 0.0f;
        } else {
          g.blinkA = g.blinkB;
        }
        break;
      case kSupportCalling:
        g.phase += kFlashStep;
        if (g.phase > kPi) {
          g.state = kSupportWaitEffect;
          g.charge = 0.0f;
          g.phase = 0.0f;
        } else if (g.phase > kPi / 2.0f) {
          // The charge drops just past the height of the flash, so the cover returns while the
          // flash is still bright; from there glow and prompt fade with phase.
          g.charge = 0.0f;
          if (std::sin(g.blinkB) > std::sin(g.phase)) g.blinkA = g.blinkB = g.phase;
        }
        break;
      case kSupportWaitEffect:
        // Run has already ended the effect within Call, so this wait lasts one step.
        if (!g.effect.active) {
          g.frameCounter = 0;
          g.state = kSupportCharging;
        }
        break;
      default: break;
    }
  }
}

void SupportCallGauges::Update() {
  // UpdateRects reads the cover's v1 that UpdatePictureUVs has just set, so this order must stay.
  // A charge changed in StepStates shows in the cover on the next Update.
  UpdatePictureUVs();
  UpdateRects();
  StepStates();
  UpdateButtonPictures();
}

bool SupportCallGauges::Call(int slot) {
  if (slot < 0 || slot > 1 || GetOnlineFlag()) return false;
  SupportCallGauge& g = gauges_[slot];
  // A slot without a support character has no effect that could end.
  if (g.state != kSupportReady || g.type < 1 || g.type > 7) return false;
  // The effect is applied at once; the calling state that follows only plays the flash and empties
  // the gauge.
  g.effect.Start(g.type);
  g.effect.Run();
  g.state = kSupportCalling;
  return true;
}

void SupportCallGauges::DrawSlot(int s) {
  SupportCallGauge& g = gauges_[s];
  drawnPrompts_[s] = 0;
  DrawPicture(g.portrait, g.portraitRect, 1, 1, 1, 1);
  DrawPicture(g.cover, g.coverRect, 0, 0, 0, 0.4f);
  const bool flash = g.state == kSupportReadyFlash || g.state == kSupportCalling;
  const bool glow = flash || g.state == kSupportReady;
  if (flash) DrawPicture(g.flash, g.portraitRect, 1, 1, 1, std::sin(g.phase));
  if (!glow) return;
  DrawPicture(g.glow, g.portraitRect, 1, 1, 1, std::sin(g.blinkA));
  if (g.combo < 0) return;
  const float a = std::sin(g.blinkB);
  // A single button needs only picture 3, a two-part prompt starts at 1 and a three-part one at 0.
  // The pictures before that may hold cells of an earlier combo and are skipped.
  const int first = g.combo < 12 ? 3 : ClassOf(g.combo) == kThreePart ? 0 : 1;
  for (int i = first; i < kSupportPromptPictures; ++i) {
    DrawPicture(g.prompt[i], g.promptRect[i], 1, 1, 1, a);
    ++drawnPrompts_[s];
  }
}

void SupportCallGauges::Draw() {
  Set2DDrawState(kBlend2DTextured);
  // The portraits overlap between x 62 and 69, so drawing slot 0 last puts it on top.
  DrawSlot(1);
  DrawSlot(0);
}

void ResetSupportCallGauges() { g_support.Reset(); }
void ReleaseSupportCallGauges() { g_support.Release(); }
void BindSupportCallPictures() { g_support.BindPictures(); }
void UpdateSupportCallGauges() { g_support.Update(); }
void DrawSupportCallGauges() { g_support.Draw(); }
