/*
 * Owns the shared menu widgets and drives most of them as one group. CommonUi takes them through
 * its stages: Init empties them, Load fills them from the common archive, Animate and Update move
 * them, Draw shows the help bar and title, and Release frees them. The 2D background stands
 * outside the group and has its own setup, fade and draw calls. Quest info and the save/load
 * screen are reached through hook tables whose members may be null. The unlock notices are a state
 * machine that takes one step per Animate and shows queued entries singly in the notify window.
 */
#include "ui/common_ui.h"

#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/model_object.h"
#include "sound/system_voice.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr MemoryRegionId kWidgetRegion = 2;

const CommonUiServices kNoServices{};
const CommonUiServices* g_services = &kNoServices;
const QuestInfoHooks kNoQuestInfo{};
const QuestInfoHooks* g_questInfo = &kNoQuestInfo;

C2dBg g_2dBg;
CMenuTitleUi g_title;
CHelpWinUi g_help;
CSlideBUi g_slide;
CSaveIcon g_saveIcon;
CSaveLoad g_saveLoad;
UnlockNoticeSequence g_unlock;
CommonUi g_common;

template <typename F, typename... A>
void Call(F f, A... a) {
  if (f) f(a...);
}

void CopyText(char* out, std::size_t size, const char* a, const char* b) {
  std::snprintf(out, size, "%s%s", a ? a : "", b ? b : "");
}

}  // namespace

const CommonUiServices* SetCommonUiServices(const CommonUiServices* services) {
  const CommonUiServices* previous = g_services == &kNoServices ? nullptr : g_services;
  g_services = services ? services : &kNoServices;
  return previous;
}

const QuestInfoHooks* SetQuestInfoHooks(const QuestInfoHooks* hooks) {
  const QuestInfoHooks* previous = g_questInfo == &kNoQuestInfo ? nullptr : g_questInfo;
  g_questInfo = hooks ? hooks : &kNoQuestInfo;
  return previous;
}

// ---- C2dBg ----

void C2dBg::Setup(int flag) {
  SetMemRegion(3);
  CMenuBaseUi::Init();
  fade_ = kHidden;
  alpha_ = 0.0f;
  // Any flag but 1 selects variant 0. Load uses the variant for both model and texture, while
  // StartFadeIn takes motion 0 for either.
  variant_ = flag == 1 ? 1 : 0;
}

void C2dBg::Load() {
  const CatSlot* cat = Get2dBgUiAsset();
  if (!cat) return;
  LoadSingleModel(CatFindModel(cat, "2DBG", variant_), CatFindTexture(cat, "2DBG", variant_));
}

void C2dBg::Update(float dt) {
  // The fade counts calls, not dt: twelve from hidden to shown, ten from shown to hidden. A hidden
  // background returns at once, so its motion does not advance either.
  if (fade_ == kHidden) return;
  C2DModelkeeper::Update(dt);
  if (fade_ == kFadingIn) {
    SetLayoutVisible(0, true);
    alpha_ += 1.0f / 12.0f;
    // Twelve calls reach 1 despite the float steps' rounding.
    if (alpha_ >= 1.0f - 1e-5f) {
      alpha_ = 1.0f;
      fade_ = kShown;
    }
  } else if (fade_ == kFadingOut) {
    alpha_ -= 0.1f;
    // The tolerance lets the tenth step of 0.1 end the fade even when rounding leaves alpha_
    // slightly above 0.
    if (alpha_ <= 1e-5f) {
      alpha_ = 0.0f;
      fade_ = kHidden;
    }
  }
}

void C2dBg::Draw(const Mat44& view, const Mat44& proj) {
  if (fade_ == kHidden) return;
  if (ModelObject* m = GetLayoutModel(0)) m->SetMaterialValue(alpha_);
  CMenuBaseUi::Draw(view, proj);
}

bool C2dBg::StartFadeIn() {
  fade_ = kFadingIn;
  alpha_ = 0.0f;
  const CatSlot* cat = Get2dBgUiAsset();
  SetMotion(cat ? CatFindMotion(cat, "2DBG", 0) : nullptr, true, 0.0f, -1.0f, 1.0f);
  return true;
}

bool C2dBg::StartFadeOut() {
  fade_ = kFadingOut;
  // The fade starts from full even during a fade-in, so alpha_ can jump up to 1 before it falls.
  alpha_ = 1.0f;
  return true;
}

void C2dBg::HideNow() {
  fade_ = kHidden;
  alpha_ = 0.0f;
}

// ---- CMenuTitleUi ----

void CMenuTitleUi::Init() {
  SetMemRegion(kWidgetRegion);
  CMenuBaseUi::Init();
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
}

void CMenuTitleUi::Load() {
  const CatSlot* cat = GetCommonUiAsset();
  if (!cat) return;
  CMenuBaseUi::Load(cat, "MENU_TITLE");
  FillStandardMotionTable(table_, cat, "MENU_TITLE");
}

void CMenuTitleUi::SetPicture(int n) {
  const CTexture* set = GetCommonTitleSet(n);
  ModelObject* m = GetLayoutModel(0);
  if (set && m) m->BindTextureSet(set);
}

void CMenuTitleUi::Open(int n) {
  SetPicture(n);
  SetLayoutVisible(0, true);
  // In does nothing when the title is already coming in or looping, so a new picture replaces the
  // old one without restarting the motion.
  In();
}

bool CMenuTitleUi::In() {
  if (IsInOrLoop()) return false;
  SetLayoutVisible(0, true);
  return PlayMotion(0, kUiMotionIn, 1.0f, -1);
}

const LayoutMotionEntry* CMenuTitleUi::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

// ---- CHelpWinUi ----

void CHelpWinUi::Init() {
  SetMemRegion(kWidgetRegion);
  CMenuBaseUi::Init();
  for (int l = 0; l < 2; ++l) {
    // -1 marks a part that is not found; AdjustParts skips such a line.
    linePart_[l] = fontPart_[l] = -1;
    lineScale_[l] = 1.0f;
    text_[l][0] = '\0';
    hasText_[l] = false;
    width_[l] = 960.0f;
    lastFit_[l] = 1.0f;
    textPosition_[l] = Vec4(0, 0, 0, 1);
    textScale_[l] = Vec4(1, 1, 1, 1);
  }
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
}

void CHelpWinUi::ResetMotions() {
  CMenuBaseUi::ResetMotions();
  lineScale_[0] = lineScale_[1] = 1.0f;
  // Clearing the flags hides the texts. The buffers keep their characters, but GetText gives null.
  hasText_[0] = hasText_[1] = false;
}

void CHelpWinUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
  linePart_[0] = FindPartByName(0, "j_help_win_up");
  linePart_[1] = FindPartByName(0, "j_help_win_down");
  fontPart_[0] = FindPartByName(0, "font_00");
  fontPart_[1] = FindPartByName(0, "font_01");
}

void CHelpWinUi::AdjustParts(float) {
  ModelObject* m = GetLayoutModel(0);
  if (!m) return;
  for (int l = 0; l < 2; ++l) {
    if (lineScale_[l] >= 1.0f || linePart_[l] < 0 || linePart_[l] >= m->GetNodeCount()) continue;
    Mat44* local = m->GetNodeAnimMatrix(linePart_[l]);
    if (!local) continue;
    Mat44 scaled = *local;
    // Rows 0 to 2 hold the axes and row 3 the place, so the line shrinks about its own origin
    // without moving.
    for (int r = 0; r < 3; ++r) {
      scaled.r[r].x *= lineScale_[l];
      scaled.r[r].y *= lineScale_[l];
      scaled.r[r].z *= lineScale_[l];
    }
    m->SetNodeAnimMatrix(linePart_[l], scaled);
  }
}

void CHelpWinUi::Animate() {
  // When the loop entry's motion has run out, the common help loop is set in its place; if the
  // archive or that motion is missing, nothing is replaced.
  if (IsMotion(kUiMotionLoop) && IsMotionStopped()) {
    const CatSlot* common = GetCommonUiAsset();
    if (CKmo* loop = common ? CatFindMotion(common, "CMN_HELP_LOOP_MOT", 0) : nullptr)
      SetLayoutMotion(0, loop, false, 0.0f, -1.0f, 1.0f);
  }
  CMenuBaseUi::Animate();
  // The text places are taken here, with the palette the draw is handed: the
  // node matrices change in the next early update, which may run beside the draw.
  if (GetLayoutModel(0)) {
    for (int l = 0; l < 2; ++l) {
      Mat44 world;
      GetPartWorldMatrix(world, fontPart_[l]);
      textPosition_[l] = Vec4(world.r[3].x, world.r[3].y, world.r[3].z, 1.0f);
      MatrixExtractScale(textScale_[l], world);
    }
  }
}

void CHelpWinUi::SetLineScale(int line, float scale) {
  lineScale_[line] = scale;
  RePose();
}

void CHelpWinUi::Draw(const Mat44& view, const Mat44& proj) {
  CMenuBaseUi::Draw(view, proj);
  // Without its layout the bar has no place for the texts.
  if (!IsMotion(kUiMotionLoop) || !GetLayoutModel(0)) return;
  BeginFontText(0);
  static const float kMaxWidth[2] = {kUpperMaxWidth, kLowerMaxWidth};
  static const std::uint32_t kAlign[2] = {0x80000009u, 0x80000008u};
  for (int l = 0; l < 2; ++l) {
    if (!hasText_[l]) continue;
    Vec4 pixel(0, 0, 0, 0);
    if (!ProjectToScreen(pixel, textPosition_[l], view, proj)) continue;
    // The fit factor goes into the x scale only, so a long text gets narrower but keeps its
    // height.
    lastFit_[l] = FitTextScale(text_[l], textScale_[l].x, kMaxWidth[l]);
    DrawUiText(text_[l], pixel.x, pixel.y, 1.0f, 1.0f, 1.0f, 1.0f, textScale_[l].x * lastFit_[l], textScale_[l].y,
               kAlign[l], 0.0f, kKeepSpacing, kKeepSpacing);
  }
}

bool CHelpWinUi::In() {
  if (IsInOrLoop()) return false;
  // The bar starts directly in its loop motion, the one Draw requires before it shows any text.
  return PlayMotion(0, kUiMotionLoop, 1.0f, -1);
}

const LayoutMotionEntry* CHelpWinUi::GetMotionEntry(int id) const { return id >= 0 && id < 3 ? &table_[id] : nullptr; }

void CHelpWinUi::Open(const char* upper, const char* lower, float upperWidth, float lowerWidth) {
  SetUpperText(upper, upperWidth);
  SetLowerText(lower, lowerWidth);
  In();
}

void CHelpWinUi::SetText(int line, const char* text, float width) {
  // Null and an empty string differ: null marks the line as having no text, so Draw skips it and
  // GetText gives null, while an empty string counts as text. Longer strings are cut to the
  // buffer. line must be 0 or 1, as it indexes the arrays directly.
  hasText_[line] = text != nullptr;
  std::snprintf(text_[line], sizeof text_[line], "%s", text ? text : "");
  width_[line] = width;
}
void CHelpWinUi::SetUpperText(const char* text, float width) { SetText(0, text, width); }
void CHelpWinUi::SetLowerText(const char* text, float width) { SetText(1, text, width); }

const char* CHelpWinUi::GetText(int line) const {
  return (line == 0 || line == 1) && hasText_[line] ? text_[line] : nullptr;
}

// ---- CSlideBUi ----

void CSlideBUi::Init() {
  CMenuBaseUi::Init();
  knob_ = 1.0f;
  step_ = 0.0f;
  row_ = 0;
  length_ = 252.0f;
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
}

void CSlideBUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
}

void CSlideBUi::LoadDefault() { Load(GetCommonUiAsset(), "SCROLL"); }

const LayoutMotionEntry* CSlideBUi::GetMotionEntry(int id) const { return id >= 0 && id < 3 ? &table_[id] : nullptr; }

void CSlideBUi::SetRange(int total, int visible) {
  if (total <= 0) {
    knob_ = 1.0f;
    step_ = 0.0f;
    return;
  }
  // knob_ is the share of the track the knob covers, step_ the share it moves per row. 5 of 20
  // rows give 0.25 and 0.75 / 15 = 0.05. For 5 of 100, 0.05 is raised to 0.06; step_ must be
  // worked out after that, so that the 95 steps add up to 0.94 and the last row still ends at the
  // track's end.
  knob_ = static_cast<float>(visible) / static_cast<float>(total);
  if (knob_ < 0.06f) knob_ = 0.06f;
  step_ = total > visible ? (1.0f - knob_) / static_cast<float>(total - visible) : 0.0f;
  // With more places than rows the share passes 1 (5 places for 3 rows give 1.67) and is cut;
  // step_ is already 0 then.
  if (knob_ > 1.0f) knob_ = 1.0f;
}

void CSlideBUi::AdjustParts(float) {
  ModelObject* m = GetLayoutModel(0);
  if (!m) return;
  const float half = length_ * 0.5f;
  const float top = half - 125.0f;
  const float bottom = 128.0f - half;
  // slack is how far the knob's centre can move either way. With length_ 252 and knob_ 0.25 it is
  // 126 - 31.5 = 94.5. At step_ 0.05 each row moves the bar 12.6 down, from 94.5 at row 0 to -94.5
  // at row 15. A full knob has no slack.
  const float slack = half - length_ * knob_ * 0.5f;
  const struct {
    const char* part;
    float y;
  } parts[] = {
      {"j_main_up", top},
      {"j_main_down", bottom},
      {"j_bar_up", top - slack},
      {"j_bar_down", bottom + slack},
      {"j_bar", slack - length_ * step_ * static_cast<float>(row_)},
  };
  for (const auto& p : parts) {
    const int node = m->FindNode(p.part);
    Mat44* local = node >= 0 && node < m->GetNodeCount() ? m->GetNodeAnimMatrix(node) : nullptr;
    if (!local) continue;
    Mat44 moved = *local;
    moved.r[3].y = p.y;
    m->SetNodeAnimMatrix(node, moved);
  }
}

// ---- CSaveIcon ----

void CSaveIcon::Init() {
  SetMemRegion(kWidgetRegion);
  CMenuBaseUi::Init();
  iconPos_ = Vec4(421.0f, -192.0f, 0.0f, 1.0f);
  shown_ = false;
  motion_ = nullptr;
  material_ = nullptr;
  materialSize_ = 0;
}

void CSaveIcon::Load(const CatSlot* cat, const char*) {
  if (!cat) return;
  CMenuBaseUi::Load(cat, "NETICON");
  motion_ = CatFindMotion(cat, "NETICON", 0);
  std::int32_t size = 0;
  material_ = CatFindRawData(cat, "NETICON", 0, &size);
  // Pointer and size end up either both set or both empty, so Show can pass them on without
  // checking them again.
  materialSize_ = material_ && size > 0 ? static_cast<std::size_t>(size) : 0;
  if (!materialSize_) material_ = nullptr;
  SetMaterialMotion(material_, materialSize_, 0.0f, -1.0f, 1.0f);
  SetMotion(motion_, true, 0.0f, -1.0f, 1.0f);
}

bool CSaveIcon::Show() {
  // Calling this again while shown changes nothing, so the running motions are not restarted.
  // After Hide, both start from the beginning.
  if (shown_) return false;
  SetLayoutVisible(0, true);
  SetMaterialMotion(material_, materialSize_, 0.0f, -1.0f, 1.0f);
  SetMotion(motion_, true, 0.0f, -1.0f, 1.0f);
  SetPositionXYZ(iconPos_.x, iconPos_.y, 0.0f);
  RebuildWorldMatrix();
  shown_ = true;
  SetRestartFlag(0, true);
  return true;
}

void CSaveIcon::Hide() {
  SetLayoutVisible(0, false);
  shown_ = false;
}

void CSaveIcon::DrawIcon() {
  if (shown_) DrawWithUiCamera();
}

// ---- CSaveLoad ----

void CSaveLoad::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
}

void CSaveLoad::LoadDefault() { Load(GetCommonUiAsset(), "SAVELOAD"); }

const LayoutMotionEntry* CSaveLoad::GetMotionEntry(int id) const { return id >= 0 && id < 3 ? &table_[id] : nullptr; }

bool CSaveLoad::GetSlotPosition(Vec4& out, int n) const {
  char name[16];
  std::snprintf(name, sizeof name, "j_cur_%02d", n);
  return GetPartPosition(out, name);
}

void CSaveLoad::SetTitlePicture(int n) {
  const CatSlot* cat = GetCommonUiAsset();
  ModelObject* m = GetLayoutModel(0);
  if (!cat || !m) return;
  m->SwapTexture("KTV9_saui_title", 0, CatFindTexture(cat, "SAVELOAD", 0), n);
}

// ---- UnlockNoticeSequence ----

void UnlockNoticeSequence::Reset() {
  state_ = kIdle;
  openGallery_ = false;
}

void UnlockNoticeSequence::ShowNext() {
  std::int32_t kind = 0;
  std::uint32_t key = 0;
  const bool found = g_services->unlockEntry && g_services->unlockEntry(index_, &kind, &key);
  // An entry that cannot be read still opens a window, with empty text, so the sequence moves on
  // past it.
  text_[0] = '\0';
  if (found) {
    switch (kind) {
      case 1: CopyText(text_, sizeof text_, ItemTextByKey(key, 0), TutorialTextByName("Op_Acce", 0)); break;
      case 2:
      case 3:
      case 4: {
        static const char* const kCostume[3] = {"Op_Cos00", "Op_Cos01", "Op_Cos02"};
        // Kinds 2 to 4 index the three suffixes: kind 3 gives kCostume[1], which is Op_Cos01.
        CopyText(text_, sizeof text_, NameTextByKey(key, 0), TutorialTextByName(kCostume[kind - 2], 0));
        break;
      }
      default: CopyText(text_, sizeof text_, TutorialTextByKey(key, 0), nullptr); break;
    }
    // The flag stays set through the entries that follow, because the gallery step comes only
    // after the last notice.
    if (key == NameHash("Op_BondAttack")) openGallery_ = true;
    if (key != NameHash("All_Quest_Clear") && key != NameHash("Op_VSMode_Champ")) {
      if (kind >= 1 && kind <= 4)
        PlayUnlockVoice(GetRandomGen().RangeI(0, 9), false);
      else
        PlayRandomUnlockVoice();
    }
  }
  NotifyWinSetText(text_);
  NotifyWinOpen(kNotifyMessage);
  state_ = kWait;
}

void UnlockNoticeSequence::Step() {
  // The count is read afresh at each use, so entries added while a notice is up are still shown,
  // up to kMaxQueue. A missing hook or a negative count means none.
  auto count = [] {
    const int n = g_services->unlockCount ? g_services->unlockCount() : 0;
    return n < 0 ? 0 : n > kMaxQueue ? kMaxQueue : n;
  };
  switch (state_) {
    case kStart:
      if (count() == 0) {
        state_ = kIdle;
      } else {
        index_ = 0;
        state_ = kShowNext;
      }
      break;
    case kShowNext: ShowNext(); break;
    case kWait:
      if (!NotifyWinIsIdle()) break;
      ++index_;
      if (index_ < count()) {
        state_ = kShowNext;
      } else {
        // The queue is cleared only after the last notice has closed, since ShowNext reads the
        // entries by index until then.
        Call(g_services->clearUnlocks);
        state_ = openGallery_ ? kOpenGallery : kIdle;
      }
      break;
    case kOpenGallery: {
      // A missing hook counts as open. An entry that is not open starts a system wait, and
      // kWaitSave then holds the sequence until the wait is idle.
      const bool open = !g_services->isGalleryEntryOpen || g_services->isGalleryEntryOpen(16);
      if (!open) Call(g_services->startSystemWait, 16);
      state_ = kWaitSave;
      break;
    }
    case kWaitSave:
      if (!g_services->isSystemWaitIdle || g_services->isSystemWaitIdle()) state_ = kIdle;
      break;
    default: break;
  }
}

// ---- CommonUi ----

void CommonUi::Init() {
  g_title.Init();
  g_help.Init();
  g_slide.Init();
  g_unlock.Reset();
  g_saveIcon.Init();
  Call(g_questInfo->init);
  g_saveLoad.Init();
  Call(g_services->saveLoadScreenInit);
}

void CommonUi::Load() {
  const CatSlot* cat = GetCommonUiAsset();
  if (!cat) return;
  g_help.Load(cat, "HELP_WIN");
  // CSlideBUi::Init sets no memory region, unlike the title and the help bar, so it is chosen here
  // before the load.
  g_slide.SetMemRegion(kWidgetRegion);
  g_slide.Load(cat, "SCROLL");
  NotifyWinLoad(cat);
  g_title.Load();
  g_saveIcon.Load(cat, "NETICON");
  if (g_questInfo->load) g_questInfo->load(GetQuestUiAsset());
  g_saveLoad.SetMemRegion(kWidgetRegion);
  g_saveLoad.LoadDefault();
  Call(g_services->saveLoadScreenLoad);
  loaded_ = true;
}

void CommonUi::Update(float frame_step) {
  g_title.Update(frame_step);
  g_help.Update(frame_step);
  g_slide.Update(frame_step);
  g_saveIcon.Update(frame_step);
  Call(g_questInfo->update, frame_step);
}

void CommonUi::Animate() {
  g_title.Animate();
  g_help.Animate();
  g_slide.Animate();
  g_unlock.Step();
  g_saveIcon.Animate();
  Call(g_questInfo->animate);
  Call(g_services->saveLoadScreenStep);
}

void CommonUi::Draw() {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  // This screen is drawn first, and the help bar and title follow it. The scroll bar and save icon
  // are not drawn here; the icon has SaveIconDraw.
  Call(g_services->saveLoadScreenDraw);
  g_help.Draw(view, proj);
  g_title.Draw(view, proj);
}

void CommonUi::Release() {
  NotifyWinRelease();
  g_title.Release();
  g_help.Release();
  g_slide.Release();
  g_saveIcon.Release();
  Call(g_questInfo->release);
  g_saveLoad.Release();
  Call(g_services->saveLoadScreenRelease);
  loaded_ = false;
}

CommonUi* GetCommonUi() { return &g_common; }
C2dBg* GetGlobal2dBg() { return &g_2dBg; }
CMenuTitleUi* GetMenuTitleUi() { return &g_title; }
CHelpWinUi* GetHelpWinUi() { return &g_help; }
CSlideBUi* GetSlideBUi() { return &g_slide; }
CSaveIcon* GetSaveIcon() { return &g_saveIcon; }
CSaveLoad* GetSaveLoadUi() { return &g_saveLoad; }
UnlockNoticeSequence* GetUnlockNotice() { return &g_unlock; }

void SaveIconDraw(CSaveIcon* icon) {
  if (icon) icon->DrawIcon();
}
