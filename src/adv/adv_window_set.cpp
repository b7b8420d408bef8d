/*
 * Passes scene operations and frame work on to the windows it owns. The calls run in the order
 * Init, RequestLoad, Bind once the loads are in, then Update, Animate and the draws for each
 * frame, and Teardown at the end. A message waits in the message window's queue until the next
 * Animate. visible_ holds back drawing alone; motions and input go on without it.
 */
#include "adv/adv_window_set.h"

#include <algorithm>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "core/memory_area.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

void ResetSharedBars() {
  if (CMenuTitleUi* title = GetMenuTitleUi()) title->ResetMotions();
  if (CHelpWinUi* help = GetHelpWinUi()) help->ResetMotions();
}

}  // namespace

void AdvWindowSet::Init() {
  visible_ = hidden_ = false;
  cats_.ReleaseAll();
  cats_.MakeBuffDefault(1);
  talk_.Init();
  auto_.Init();
  // Must follow talk_.Init, which clears this pointer.
  talk_.SetAutoWindow(&auto_);
  place_.Init();
  backstage_.Init();
  backlog_.Init();
  effects_.Init();
  bg_.Init();
  ResetSharedBars();
}

bool AdvWindowSet::RequestLoad() {
  const AssetDirEntry* entry = FindAssetEntryStr("UI", "ADV", nullptr, nullptr, 0);
  CatSlot* cat = entry ? GetCat() : nullptr;
  if (!cat) return false;
  QueueLoadCat(entry, cat, GetMemoryAreaManager().GetArea(kAreaName), nullptr);
  // The window cat is already queued here, so a false from the effects does not mean that nothing
  // loads.
  return effects_.Request();
}

// At text speed 2 the interval works out as 7 - 8 = -1, which max lifts to 0. A negative interval
// would leave the reveal timer below 0 from the start, and the page cursor would not open.
void AdvWindowSet::Bind() {
  CatSlot* cat = GetCat();
  // Layout models take the UI shading, as every UI cat does when bound.
  if (cat) CatBindUiModels(cat);
  talk_.Load(cat, "TALK");
  auto_.Load(cat, "AUTO");
  place_.Load(cat, "BG_WIN");
  backstage_.Load(cat, "LIVE");
  backlog_.Load(cat, "LOG");
  bg_.Load(cat, "BG");
  effects_.Build();
  backlog_.LoadCommonParts(GetCommonUiAsset());
  // 7, 3 and 0 frames at text speeds 0, 1 and 2 (the window turns 0 into 1).
  talk_.SetRevealInterval(static_cast<float>(std::max(7 - 4 * GetTextSpeed(), 0)));
}

void AdvWindowSet::Update(float dt) {
  talk_.Update(dt);
  auto_.Update(dt);
  place_.Update(dt);
  backstage_.Update(dt);
  bg_.Update(dt);
}

void AdvWindowSet::Animate(const AdvScreenFx* fx) {
  // talk_ goes first: taking a message may open auto_, which then animates in the same frame.
  talk_.Animate();
  auto_.Animate();
  place_.Animate();
  backstage_.Animate();
  bg_.Animate();
  bg_.UpdateMatrix(fx);
}

void AdvWindowSet::DrawBackground() {
  if (!visible_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  bg_.Draw(view, proj);
}

void AdvWindowSet::DrawWindows() {
  if (!visible_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  backstage_.Draw(view, proj);
  auto_.Draw(view, proj);
  talk_.Draw(view, proj);
  place_.Draw(view, proj);
}

void AdvWindowSet::Teardown() {
  // The windows hold pointers into the cat, so they are released before it, and the memory area it
  // was loaded into is cleared last.
  talk_.Release();
  auto_.Release();
  place_.Release();
  backstage_.Release();
  backlog_.Release();
  effects_.Release();
  bg_.Release();
  ResetSharedBars();
  cats_.ReleaseAll();
  GetMemoryAreaManager().ClearArea(kAreaName);
}

void AdvWindowSet::ShowMessage(const AdvMessage& m) {
  // A message without a read mark, or outside the row, reads as unread.
  const bool read = IsLineRead(m.readRow, m.messageId);
  // The window copies the strings and the colour, so the message's pointers need to last only for
  // this call.
  talk_.QueueText(m.text);
  talk_.QueueColour(m.colour);
  talk_.QueueSpeaker(m.plate, m.speaker);
  talk_.QueueVoiceName(m.voice);
  talk_.SetLineRead(read);
}

int AdvWindowSet::HandleInput(std::uint32_t trigger) {
  auto_.HandleInput(trigger);
  return talk_.HandleInput(trigger);
}

void AdvWindowSet::CloseMessage() {
  // Without the test, Out would replay the closing motion of a closed window. hidden_ is not set,
  // so this close does not count as a hide.
  if (talk_.IsInOrLoop()) talk_.Out();
}

void AdvWindowSet::HideMessage() {
  if (!talk_.IsInOrLoop()) return;
  talk_.Out();
  hidden_ = true;
}

void AdvWindowSet::ShowMessageAgain() {
  if (!talk_.IsInOrLoop() && hidden_) talk_.ShowAgain();
  // Cleared even when a new message has already reopened the window, so an old hide cannot bring
  // it back later.
  hidden_ = false;
}

void AdvWindowSet::SetAutoMode(bool on) {
  SetAdvModeByte(kAutoByte, on ? 1 : 0);
  talk_.SetAutoMode(on);
}

void AdvWindowSet::SetSkipMode(bool on) {
  SetAdvModeByte(kSkipByte, on ? 1 : 0);
  talk_.SetSkipMode(on);
}

void AdvWindowSet::SetSkipReadMode(bool on) {
  SetAdvModeByte(kSkipReadByte, on ? 1 : 0);
  talk_.SetSkipReadMode(on);
}

void AdvWindowSet::ShowIndicator(int variant) {
  auto_.SetVariant(variant);
  auto_.In();
  // The sound plays on each call, also when the indicator is already open.
  PlaySeAutoSkip();
}

void AdvWindowSet::CloseModeIndicator() {
  if (auto_.IsInOrLoop()) auto_.Out();
}

void AdvWindowSet::ShowLocationName(const char* text, int icon) {
  place_.SetText(text);
  place_.SetIcon(icon);
  place_.In();
}

void AdvWindowSet::CloseLocationName() {
  if (place_.IsInOrLoop()) place_.Out();
}

void AdvWindowSet::ShowBackstageTitle(const char* text) {
  // During the closing motion IsInOrLoop is false, so a new title is accepted then.
  if (!backstage_.IsInOrLoop()) backstage_.ShowText(text);
}

void AdvWindowSet::CloseBackstage() {
  if (backstage_.IsInOrLoop()) backstage_.Out();
}

void AdvWindowSet::ShowBackground(const AdvPicture& picture, bool scroll) {
  bg_.SetPicture(picture, scroll);
  bg_.In();
}
