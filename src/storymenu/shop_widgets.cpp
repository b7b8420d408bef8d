/*
 * Runs the input, timing and drawing of the shop's menu, list windows and talk balloon. Logic maps
 * pointer hits onto button bits, changes the window's cart and writes the outcome into pending
 * fields; Update copies these into the fields that Draw reads. The list windows borrow rows,
 * cursor, money display, question and notice through ShopParts, so Wire must follow Load, which
 * clears those pointers, and In must come before Logic has any effect. They also drive one shared
 * slide bar and one help window, so a window that is not open must leave both alone.
 */
#include "storymenu/shop_widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "core/random.h"
#include "gamedata/inventory.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "input/input.h"
#include "storymenu/equip_text_lookups.h"
#include "storymenu/menu_input.h"
#include "storymenu/ok_message_box.h"
#include "sysmenu/options_widgets.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

// The shop's screen of the menu rectangles.
constexpr int kShopScreen = 8;
constexpr float kIdleSeconds = 10.0f;
// Added to the idle time once per Logic call in the running state, so the idle line comes after
// about 600 calls, ten seconds at 60 calls a second.
constexpr float kIdleStep = 1.0f / 60.0f;
// Extra motions are numbered after the base widget's own, so entry i of a widget's extra table is
// played as motion kExtra + i.
constexpr int kExtra = kUi3dMotionCount;
constexpr std::uint32_t kLeftCentred = 0x80000008u;
constexpr std::uint32_t kRightCentred = 0x80000009u;
constexpr std::uint32_t kCentred = 0x8000000au;
constexpr std::uint32_t kRightAligned = 9;
constexpr float kListBarLength = 238.0f;
constexpr float kFusionBarLength = 130.0f;
constexpr float kRowNameWidth = 250.0f;
constexpr float kMaterialNameWidth = 260.0f;

constexpr const char* kIdleVoices[5] = {"n98sys096010", "n98sys096020", "n98sys096030", "n98sys096040", "n98sys096050"};
constexpr int kIdleLine = 9;
constexpr int kBoughtLine = 6;
constexpr int kSoldLine = 7;
constexpr int kFusedLine = 8;

// Entry i of descs becomes entry i of the table, so the order in a motion array fixes the motion
// numbers. The table needs room for count entries.
void LoadExtra(LayoutMotionEntry* table, const CatSlot* cat, const char* layout, const ShopMotionDesc* descs,
               int count) {
  for (int i = 0; i < count; ++i) {
    LoadWindowMotion(&table[i], cat, layout, descs[i].key, descs[i].loop);
    table[i].followUp = descs[i].followUp;
  }
}

// Mode 0 tests a click, 1 pointer movement and other values a held press. With one name in the
// list, a match is index 0.
bool Hit(int mode, const char* name, MenuRectHit* result = nullptr) {
  const char* names[1] = {name};
  NamedRectTable* rects = GetNamedRectTable();
  const int hit = mode == 0   ? rects->HitOnClick(kShopScreen, names, 1, result)
                  : mode == 1 ? rects->HitOnMove(kShopScreen, names, 1, result)
                              : rects->HitOnHold(kShopScreen, names, 1, result);
  return hit == 0;
}

// Rectangle names count from 1 but the result from 0: a hit on s_item_03 returns 2, as it is third
// in the list. The count is capped at 8 by the local arrays, and 0 rows return -1.
int HitRow(int mode, const char* format, int count) {
  char names[8][24];
  const char* list[8];
  count = std::clamp(count, 0, 8);
  for (int i = 0; i < count; ++i) {
    std::snprintf(names[i], sizeof names[i], format, i + 1);
    list[i] = names[i];
  }
  if (count == 0) return -1;
  NamedRectTable* rects = GetNamedRectTable();
  return mode == 0 ? rects->HitOnClick(kShopScreen, list, count) : rects->HitOnMove(kShopScreen, list, count);
}

// The bar held: its vertical place, 0 at the top edge and 1 at the bottom.
bool BarHeld(const char* name, float* position) {
  MenuRectHit hit{};
  if (!Hit(2, name, &hit)) return false;
  *position = hit.fractionY[0];
  return true;
}

const char* Text(const char* key) {
  const char* t = TextByKey(key, 0);
  return t ? t : "";
}

// With no box wired this does nothing; the kNotice state then ends in the next Logic, so the
// window does not hang waiting.
void Notice(OkMessageBox* box, const char* key) {
  if (!box) return;
  box->SetText(Text(key));
  box->Open();
}

void Ask(CConfMsgWin* question, const char* key) {
  if (!question) return;
  question->SetText(Text(key));
  question->OpenQuestion();
  // The shop's questions start on "yes".
  question->SelectButton(false);
}

SoundHandle g_shopVoice{-1, -1, 0};

}  // namespace

// On failure *out is left as it was, which lets callers keep an old place. w is forced to 1 to
// make it a point.
bool PartPoint(const CMenuBaseUi& window, const char* part, Vec4* out) {
  Vec4 t;
  if (!window.GetPartPosition(t, part)) return false;
  *out = Vec4(t.x, t.y, t.z, 1.0f);
  return true;
}

void ShopPlayVoice(const char* cue) { PlayVoiceByName(cue, &g_shopVoice); }

void ShopSay(CShopUI_Talk* talk, int line) {
  if (talk) talk->Say(line);
}

// ---- menu ----

namespace {
// Four groups of three, one motion per row: idle loop, press, loop while the chosen window is
// open, and leaving. Row 2 leaves with entry 9 + 2 = 11, OUT02.
constexpr ShopMotionDesc kMenuMotions[12] = {
    {"LOOP00", true, -1},   {"LOOP01", true, -1}, {"LOOP02", true, -1},   {"ON00", false, -1},
    {"ON01", false, -1},    {"ON02", false, -1},  {"LOOP00_S", true, -1}, {"LOOP01_S", true, -1},
    {"LOOP02_S", true, -1}, {"OUT00", false, -1}, {"OUT01", false, -1},   {"OUT02", false, -1},
};
constexpr const char* kMenuRects[CShopUI_MenuWin::kRows] = {"s_purchase", "s_sell", "s_fuse"};
constexpr const char* kMenuHelp = "SHOP_HELP_D";
}  // namespace

void CShopUI_MenuWin::Init() {
  CEasyUIBase3D::Init();
  row_ = 0;
  step_ = 0;
  result_ = -1;
}

void CShopUI_MenuWin::Load(const CatSlot* cat, const char* name) {
  CEasyUIBase3D::Load(cat, name);
  LoadExtra(extraTable_, cat, name, kMenuMotions, 12);
  SetExtraTable(extraTable_, 12);
}

bool CShopUI_MenuWin::In() {
  row_ = 0;
  step_ = 0;
  result_ = -1;
  return CEasyUIBase3D::In();
}

// Opens the menu for input again and keeps row_, unlike In. ShopScreen calls it when a list window
// closes, so the player returns to the row last chosen.
bool CShopUI_MenuWin::Loop() {
  phase_ = 1;
  step_ = 0;
  result_ = -1;
  return PlayMotion(0, kExtra + row_, 1.0f, -1);
}

bool CShopUI_MenuWin::On() {
  phase_ = 4;
  return PlayMotion(0, kExtra + 3 + row_, 1.0f, -1);
}

// Sets phase 1 like Loop but leaves step_ and result_, so the menu goes on reporting its choice
// and takes no input.
void CShopUI_MenuWin::PlaySelectedLoop() {
  phase_ = 1;
  PlayMotion(0, kExtra + 6 + row_, 1.0f, -1);
}

bool CShopUI_MenuWin::Out() {
  if (!IsActive()) return false;
  phase_ = 2;
  return PlayMotion(0, kExtra + 9 + row_, 1.0f, -1);
}

// step_ runs 0 (choosing), 1 (press motion playing), 2 (chosen) or 3 (backed out). A choice is
// returned only after its press motion ends, while backing out is returned in the same call.
int CShopUI_MenuWin::Logic(std::uint32_t trigger, std::uint32_t repeat) {
  if (step_ == 0) {
    const int before = row_;
    // A click confirms only on the row already selected; on another row the pointer first moves
    // the selection, and pointing wins over the buttons in the same call.
    if (Hit(0, kMenuRects[row_])) trigger |= kButtonCross;
    int pointed = -1;
    for (int r = 0; r < kRows && pointed < 0; ++r)
      if (r != row_ && Hit(1, kMenuRects[r])) pointed = r;
    if (pointed >= 0) {
      row_ = pointed;
      PlayMenuSe(kSeCursor);
    } else if (repeat & kButtonRight) {
      row_ = (row_ + 1) % kRows;
      PlayMenuSe(kSeCursor);
    } else if (repeat & kButtonLeft) {
      // Adding kRows - 1 steps back without a negative remainder: from row 0, (0 + 3 - 1) % 3 = 2.
      row_ = (row_ + kRows - 1) % kRows;
      PlayMenuSe(kSeCursor);
    } else if (trigger & kButtonCross) {
      result_ = row_ + 2;
      On();
      step_ = 1;
      PlayMenuSe(kSeConfirm);
    } else if (trigger & kButtonCircle) {
      result_ = 1;
      step_ = 3;
      PlayMenuSe(kSeBack);
    }
    // Restarted only when the row changes, so the loop is not thrown back to its start in each
    // call.
    if (row_ != before) PlayMotion(0, kExtra + row_, 1.0f, -1);
    if (step_ == 0) GetHelpWinUi()->SetLowerText(SystemHelpText(kMenuHelp, row_), kLowerHelpWidth);
  } else if (step_ == 1 && IsLayoutMotionEnd()) {
    step_ = 2;
    PlaySelectedLoop();
  }
  return step_ >= 2 ? result_ : 0;
}

// ---- arrows ----

namespace {
constexpr ShopMotionDesc kArrowMotions[2] = {{"L_ON", false, 1}, {"R_ON", false, 1}};
}

void CShopUI_Arrows::Load(const CatSlot* cat, const char* name) {
  CEasyUIBase3D::Load(cat, name);
  LoadExtra(extraTable_, cat, name, kArrowMotions, 2);
  SetExtraTable(extraTable_, 2);
}

// ---- row ----

namespace {
// The order fixes the index into parts_, pos_ and scale_: 0 name, 1 price, 2 quantity.
constexpr const char* kRowParts[3] = {"name_00", "price_00", "num_00"};
}

void CShopUI_Item::Init() {
  CEasyUIBase3D::Init();
  loaded_ = false;
  for (int& p : parts_) p = -1;
  name_[0] = price_[0] = quantity_[0] = 0;
  pendingName_[0] = pendingPrice_[0] = pendingQuantity_[0] = 0;
  dim_ = pendingDim_ = false;
}

void CShopUI_Item::Load(const CatSlot* cat, const char* name) {
  CEasyUIBase3D::Load(cat, name);
  loaded_ = GetLayoutCount() > 0;
  for (int i = 0; i < 3; ++i) parts_[i] = FindPartByName(0, kRowParts[i]);
}

void CShopUI_Item::Animate() {
  if (!loaded_) return;
  CEasyUIBase3D::Animate();
  // The part's world matrix already holds the row's own place.
  for (int i = 0; i < 3; ++i) {
    if (parts_[i] < 0) continue;
    Mat44 m;
    GetPartWorldMatrix(m, parts_[i]);
    // Row 3 of the matrix holds the translation, so DrawTexts gets the part's place and scale as
    // of the last Animate.
    pos_[i] = Vec4(m.r[3].x, m.r[3].y, m.r[3].z, 1.0f);
    MatrixExtractScale(scale_[i], m);
  }
}

// The windows write the pending copies during Logic; copying them here keeps DrawTexts on one
// consistent set until the next Update.
void CShopUI_Item::Update(float dt) {
  CEasyUIBase3D::Update(dt);
  std::memcpy(name_, pendingName_, sizeof name_);
  std::memcpy(price_, pendingPrice_, sizeof price_);
  std::memcpy(quantity_, pendingQuantity_, sizeof quantity_);
  dim_ = pendingDim_;
}

bool CShopUI_Item::Loop() { return CEasyUIBase3D::Loop(); }

// Prefixes and suffixes are added here: 250 and 3 become 250c and x3. Empty arguments still give c
// and x, so unused rows depend on not being drawn. Overlong texts are cut to the buffer.
void CShopUI_Item::SetTexts(const char* name, const char* price, const char* quantity) {
  std::snprintf(pendingName_, sizeof pendingName_, "%s", name ? name : "");
  std::snprintf(pendingPrice_, sizeof pendingPrice_, "%sc", price ? price : "");
  std::snprintf(pendingQuantity_, sizeof pendingQuantity_, "x%s", quantity ? quantity : "");
}

void CShopUI_Item::DrawTexts() {
  if (phase_ == 0 || phase_ == 2 || !IsLayoutVisible(0)) return;
  const float c = dim_ ? 0.2f : 1.0f;
  BeginFontText(0);
  // From UI units with the origin in the screen centre and y up to pixels with the origin at the
  // top left: (0, 0) becomes (480, 272) and (-480, 272) becomes (0, 0).
  auto at = [](const Vec4& p, float* x, float* y) {
    *x = p.x + 480.0f;
    *y = 272.0f - p.y;
  };
  float x, y;
  if (parts_[0] >= 0) {
    at(pos_[0], &x, &y);
    const float fit = FitTextScale(name_, scale_[0].x, kRowNameWidth);
    DrawUiText(name_, x, y, c, c, c, 1.0f, scale_[0].x * fit, scale_[0].y, kLeftCentred, 0.0f, kKeepSpacing,
               kKeepSpacing);
  }
  if (parts_[1] >= 0) {
    at(pos_[1], &x, &y);
    DrawUiText(price_, x, y, c, c, c, 1.0f, scale_[1].x, scale_[1].y, kRightCentred, 0.0f, kKeepSpacing, kKeepSpacing);
  }
  if (parts_[2] >= 0) {
    at(pos_[2], &x, &y);
    DrawUiText(quantity_, x, y, c, c, c, 1.0f, scale_[2].x, scale_[2].y, kCentred, 0.0f, kKeepSpacing, kKeepSpacing);
  }
}

// ---- money ----

void CShopUI_Creadit::SetPendingText(const char* text) {
  std::snprintf(pending_, sizeof pending_, "%s", text ? text : "");
  hasPending_ = true;
}

void CShopUI_Creadit::Update(float dt) {
  CEasyUIBase3DInText::Update(dt);
  if (hasPending_) SetTextString(pending_);
  hasPending_ = false;
}

// ---- talk balloon ----

void CShopUI_Talk::Init() {
  CEasyUIBase3DInText::Init();
  // Timers count Tick's dt, and ShopScreen passes 1 per Logic call, so 300 means 300 calls.
  timer_ = GetRandomGen().RangeF(300.0f, 500.0f);
  shown_ = false;
  line_ = 0;
  requested_ = false;
}

// Hiding an expired line comes before showing a requested one, so a request arriving in the same
// tick is not taken down again. A new line stays for 180 to 300 ticks; a later request restarts
// that time.
void CShopUI_Talk::Tick(float dt) {
  timer_ -= dt;
  if (shown_ && timer_ <= 0.0f) {
    Out();
    timer_ = GetRandomGen().RangeF(400.0f, 900.0f);
    shown_ = false;
  }
  if (requested_) {
    requested_ = false;
    timer_ = GetRandomGen().RangeF(180.0f, 300.0f);
    In();
    SetScreenPosition(Vec4(693.0f, 403.0f, 0.0f, 1.0f));
    UiColorScale style;
    style.xOffset = 10.0f;
    style.red = style.green = style.blue = 0.15f;
    style.alignFlags = kLeftCentred;
    const char* text = GameTextTable5ByKey("SHOP", line_);
    const int part = FindPartByName(0, "font_00");
    if (part >= 0) SetText(part, text ? text : "", &style);
    shown_ = true;
  }
  // The widget keeps both pointers for its later motions: they must outlive
  // this call.
  static const Vec4 kOffset(141.52f, 0.0f, 0.0f, 1.0f);
  static const char* const kRight[1] = {"j_right"};
  SetPartOffsets(1, kRight, &kOffset);
}

// ---- buy and sell windows ----

namespace {
// Loops by category, then leave motions by category: programs (3) leave with entry 5 + 3 = 8,
// OUT03.
constexpr ShopMotionDesc kListMotions[10] = {
    {"LOOP00", true, -1}, {"LOOP01", true, -1}, {"LOOP02", true, -1}, {"LOOP03", true, -1}, {"LOOP04", true, -1},
    {"OUT00", false, -1}, {"OUT01", false, -1}, {"OUT02", false, -1}, {"OUT03", false, -1}, {"OUT04", false, -1},
};
constexpr const char* kTabRects[kShopCategoryCount] = {"s_tab_01", "s_tab_02", "s_tab_03", "s_tab_04", "s_tab_05"};

// Clears the total of the last visit; Update writes the new one once the window runs.
void EmptyTotal(CEasyUIBase3DInText* window, int part) {
  UiColorScale style;
  style.alignFlags = kRightAligned;
  if (part >= 0) window->SetText(part, "", &style);
}
}  // namespace

void CShopUI_MainWin::Init() {
  CEasyUIBase3DInText::Init();
  state_ = kNotOpened;
  result_ = -1;
  idle_ = 0.0f;
  pendingRows_ = drawnRows_ = 0;
  pendingTotal_[0] = 0;
}

// Clearing parts_ here means Wire must be called again after a Load.
void CShopUI_MainWin::Load(const CatSlot* cat, const char* name) {
  CEasyUIBase3DInText::Load(cat, name);
  LoadExtra(extraTable_, cat, name, kListMotions, 10);
  SetExtraTable(extraTable_, 10);
  totalPart_ = FindPartByName(0, "total_00");
  state_ = kNotOpened;
  parts_ = ShopParts{};
}

// Keeps the pointers, not the widgets, so the parts and lists must outlive the window's use. The
// sell flag is kept for the cart reset in later calls of In.
void CShopUI_MainWin::Wire(const ShopParts& parts, bool sell) {
  parts_ = parts;
  sell_ = sell;
  cart_.Reset(parts.lists, sell);
}

// Every opening starts from a fresh cart, so quantities left over from the last visit are dropped.
// The cart is reset before the bar and text steps, which read from it.
bool CShopUI_MainWin::In() {
  CEasyUIBase3DInText::In();
  if (parts_.arrows) parts_.arrows->In();
  if (parts_.credit) parts_.credit->In();
  if (parts_.rows)
    for (int i = 0; i < kRows; ++i) {
      parts_.rows[i].Select(false);
      parts_.rows[i].In();
    }
  if (parts_.cursor) parts_.cursor->In();
  state_ = kOpening;
  result_ = -1;
  idle_ = 0.0f;
  cart_.Reset(parts_.lists, sell_);
  SelectRow(0);
  UpdateRange();
  EmptyTotal(this, totalPart_);
  RefreshRows();
  return true;
}

// Serves both the end of the opening and a change of category; only the first moves state_ on. The
// motion follows the cart's current category.
bool CShopUI_MainWin::Loop() {
  phase_ = 1;
  state_ = state_ == kOpening ? kRunning : state_;
  result_ = -1;
  return PlayMotion(0, kExtra + cart_.Category(), 1.0f, -1);
}

// Sends off the shared parts as well, and plays the leave motion of the category shown at that
// time. state_ is left to the caller, which sets kClosing.
bool CShopUI_MainWin::Out() {
  PlayMotion(0, kExtra + 5 + cart_.Category(), 1.0f, -1);
  if (parts_.arrows) parts_.arrows->Out();
  if (parts_.credit) parts_.credit->Out();
  if (parts_.rows)
    for (int i = 0; i < kRows; ++i) parts_.rows[i].Out();
  if (parts_.cursor) parts_.cursor->Out();
  phase_ = 2;
  CSlideBUi* bar = GetSlideBUi();
  if (bar->IsInOrLoop()) {
    bar->Out();
    bar->SetRow(cart_.Top());
  }
  return true;
}

// Only rows whose flag changes restart their loop, so the others run on undisturbed. A row of -1
// deselects all.
void CShopUI_MainWin::SelectRow(int row) {
  if (!parts_.rows) return;
  for (int i = 0; i < kRows; ++i) {
    const bool on = i == row;
    if (parts_.rows[i].IsSelected() != on) {
      parts_.rows[i].Select(on);
      parts_.rows[i].Loop();
    }
  }
}

void CShopUI_MainWin::UpdateRange() {
  CSlideBUi* bar = GetSlideBUi();
  const int total = cart_.Total();
  // The bar depends on the entry count alone: 7 entries hide it, 8 show it.
  if (total < kRows) {
    if (bar->IsInOrLoop()) bar->Out();
    bar->SetRow(cart_.Top());
    return;
  }
  if (!bar->IsInOrLoop()) {
    bar->SetLayoutVisible(0, true);
    bar->PlayLoop();
  }
  Vec4 at;
  if (PartPoint(*this, "j_bar", &at)) bar->SetPosition(at);
  bar->SetLength(kListBarLength);
  bar->SetRange(total, kRows);
  bar->SetRow(cart_.Top());
}

void CShopUI_MainWin::HelpLine() {
  const ShopListEntry* e = cart_.CursorEntry();
  const char* text = "";
  // Declared outside the branches because text may point into it until SetLowerText.
  char buffer[128];
  if (!e) {
    if (sell_ && cart_.Category() == kShopWeapons) text = GetMenuText("SHOP_SEL_WEAPON", 0);
    if (sell_ && cart_.Category() == kShopAccessories) text = GetMenuText("SHOP_SEL_ACCE", 0);
  } else if (cart_.Category() == kShopPrograms) {
    const char* use = TextByKey("UPDPRO_USE_NUM", 0);
    const char* desc = GetProgramDescText(e->number);
    // The level is padded to two digits: level 5 ends the text in 05].
    std::snprintf(buffer, sizeof buffer, "%s[%s%02d]", desc ? desc : "", use ? use : "",
                  GetProgramDefaultLevel(e->number));
    text = buffer;
  } else if (cart_.Category() == kShopWeapons) {
    text = GetWeaponDescText(FindWeaponIndex(e->key));
  } else {
    text = GetShopEntryDescText(cart_.Category(), e->number);
  }
  GetHelpWinUi()->SetLowerText(text ? text : "", kLowerHelpWidth);
}

// Nothing is traded here. The cart checks the order first; anything but the two refusals opens the
// question, and Execute runs only on a yes.
void CShopUI_MainWin::Confirm() {
  switch (cart_.Confirm()) {
    case ShopConfirm::kNothingChosen:
      Notice(parts_.notice, "SHOP_NON");
      state_ = kNotice;
      break;
    case ShopConfirm::kMoneyShort:
      Notice(parts_.notice, "SHOP_BUY_NG");
      state_ = kNotice;
      break;
    default:
      Ask(parts_.question, sell_ ? "SHOP_SELL" : "SHOP_BUY_OK");
      state_ = kAsking;
      break;
  }
}

void CShopUI_MainWin::Execute() {
  const int oldRow = cart_.SelectedRow();
  const ShopExecuteResult r = cart_.Execute();
  // One success is enough for the thanks, even if other entries were refused; the refusal sound
  // needs a run with no success at all.
  if (r.done > 0) {
    ShopPlayVoice(sell_ ? "n98sys098080" : "n98sys098070");
    ShopSay(parts_.talk, sell_ ? kSoldLine : kBoughtLine);
  } else if (r.refused > 0) {
    // Nothing went through: the player hears and, buying, reads so.
    PlayMenuSe(kSeRefuse);
    if (!sell_) {
      Notice(parts_.notice, "SHOP_BUY_NG");
      state_ = kNotice;
    }
  }
  cart_.PlaceCursorAfterExecute();
  if (oldRow != cart_.SelectedRow()) SelectRow(cart_.SelectedRow());
  UpdateRange();
}

// Writes the pending texts of all eight rows, blanking those past the list. Logic calls it at its
// end so that quantities and total follow the input.
void CShopUI_MainWin::RefreshRows() {
  const int visible = cart_.Visible();
  for (int i = 0; parts_.rows && i < kRows; ++i) {
    const ShopListEntry* e = cart_.Entry(cart_.Category(), cart_.Top() + i);
    if (!e || i >= visible) {
      parts_.rows[i].SetTexts("", "", "");
      continue;
    }
    char price[24], quantity[8];
    std::snprintf(price, sizeof price, "%d", e->price);
    std::snprintf(quantity, sizeof quantity, "%d", e->quantity);
    parts_.rows[i].SetTexts(e->text, price, quantity);
    parts_.rows[i].SetDim(!sell_ && e->limit != 0);
  }
  std::snprintf(pendingTotal_, sizeof pendingTotal_, "%lld", static_cast<long long>(cart_.TotalPrice()));
  pendingRows_ = std::min(visible, cart_.Total());
  if (parts_.cursor && parts_.rows && cart_.SelectedRow() >= 0)
    parts_.cursor->SetPosition(parts_.rows[cart_.SelectedRow()].QuantityPos());
}

// Returns 0 while open, 2 in a call that changed the category and result_ (1 after backing out)
// once closed. Pointer hits are turned into button bits, so one chain below handles both kinds of
// input.
int CShopUI_MainWin::Logic(std::uint32_t trigger, std::uint32_t repeat) {
  int ret = 0;
  switch (state_) {
    case kOpening:
      if (phase_ == 1) state_ = kRunning;
      break;
    case kRunning: {
      const int total = cart_.Total();
      const int visible = cart_.Visible();
      const int oldCategory = cart_.Category();
      const int oldRow = cart_.SelectedRow();
      const int oldTop = cart_.Top();
      const int clickedRow = HitRow(0, "s_item_%02d", visible);
      // Cursor() here is a row within the window, and the entry is Top() + Cursor(); the fusion
      // cart instead counts its cursor over the whole list.
      if (clickedRow >= 0 && clickedRow == cart_.Cursor()) trigger |= kButtonCross;
      if (Hit(0, "s_lb")) repeat |= kButtonL1;
      if (Hit(0, "s_rb")) repeat |= kButtonR1;
      if (total > 0) {
        char left[24], right[24];
        std::snprintf(left, sizeof left, "s_item_l%d", cart_.Cursor() + 1);
        std::snprintf(right, sizeof right, "s_item_r%d", cart_.Cursor() + 1);
        if (Hit(0, left)) repeat |= kButtonLeft;
        if (Hit(0, right)) repeat |= kButtonRight;
      }
      int tab = -1;
      for (int c = 0; c < kShopCategoryCount && tab < 0; ++c)
        if (Hit(0, kTabRects[c])) tab = c;
      float held = 0.0f;
      const bool barHeld = total > visible && BarHeld("s_bar_bar", &held);
      const int pointed = HitRow(1, "s_item_%02d", visible);
      ShopListEntry* e = cart_.CursorEntry();
      // The first match wins, so one call does one action: a tab click hides a button pressed with
      // it, and a held bar hides pointing.
      if (tab >= 0) {
        if (cart_.SetCategory(tab)) PlayMenuSe(kSeCursor);
      } else if (repeat & kButtonR1) {
        cart_.NextCategory();
        if (parts_.arrows) parts_.arrows->PlayRightOn();
        PlayMenuSe(kSeCursor);
      } else if (repeat & kButtonL1) {
        cart_.PreviousCategory();
        if (parts_.arrows) parts_.arrows->PlayLeftOn();
        PlayMenuSe(kSeCursor);
      } else if (barHeld) {
        if (cart_.DragBar(held)) PlayMenuSe(kSeCursor);
      } else if (pointed >= 0) {
        if (cart_.PointAtRow(pointed)) PlayMenuSe(kSeCursor);
      } else if ((repeat & kButtonDown) && total > 0) {
        cart_.MoveDown();
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if ((repeat & kButtonUp) && total > 0) {
        cart_.MoveUp();
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if ((repeat & kButtonRight) && e) {
        if (parts_.cursor) parts_.cursor->PlayRightOn();
        cart_.IncreaseQuantity(cart_.Category(), cart_.Top() + cart_.Cursor());
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if ((repeat & kButtonLeft) && e) {
        if (parts_.cursor) parts_.cursor->PlayLeftOn();
        cart_.DecreaseQuantity(cart_.Category(), cart_.Top() + cart_.Cursor());
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if (trigger & kButtonCross) {
        Confirm();
        PlayMenuSe(kSeConfirm);
        idle_ = 0.0f;
      } else if (trigger & kButtonCircle) {
        // Backing out is reported later, when the leave motion has ended and state_ is kClosed.
        Out();
        result_ = 1;
        state_ = kClosing;
        PlayMenuSe(kSeBack);
        idle_ = 0.0f;
      }
      idle_ += kIdleStep;
      // Compared after the input so that tabs, shoulder buttons and clicks share one follow-up:
      // new loop, first row, new bar range.
      if (cart_.Category() != oldCategory) {
        Loop();
        ret = 2;
        SelectRow(0);
        UpdateRange();
        idle_ = 0.0f;
      } else if (cart_.SelectedRow() != oldRow) {
        SelectRow(cart_.SelectedRow());
      }
      if (cart_.Top() != oldTop) UpdateRange();
      // Skipped when circle has just set kClosing, so a leaving window does not rewrite the help
      // text.
      if (state_ == kRunning || state_ == kNotice || state_ == kAsking) HelpLine();
      if (idle_ >= kIdleSeconds) {
        idle_ = 0.0f;
        const int pick = RandInclusive(4);
        ShopPlayVoice(kIdleVoices[pick]);
        ShopSay(parts_.talk, kIdleLine + pick);
      }
      const int shown = std::min(cart_.Visible(), cart_.Total());
      for (int i = 0; parts_.rows && i < shown; ++i) {
        const ShopListEntry* row = cart_.Entry(cart_.Category(), cart_.Top() + i);
        // Weapons are looked up by key for their icon; the other categories use the entry's
        // number.
        const int n = cart_.Category() == kShopWeapons ? FindWeaponIndex(row->key) : row->number;
        SetShopItemIcon(GetShopItemSet(i), cart_.Category(), n);
      }
      GetSlideBUi()->SetRow(cart_.Top());
      break;
    }
    case kAsking:
      if (parts_.question) parts_.question->Input();
      if (!parts_.question || !parts_.question->IsShown()) {
        // Set before Execute, which may move on to kNotice; the other way round the notice would
        // be lost.
        state_ = kRunning;
        if (parts_.question && parts_.question->GetAnswer() == 1) Execute();
      }
      break;
    case kNotice:
      if (parts_.notice) parts_.notice->Logic();
      if (!parts_.notice || parts_.notice->IsClosed()) state_ = kRunning;
      break;
    case kClosing:
      if (phase_ == -1 || IsLayoutMotionEnd()) state_ = kClosed;
      break;
    default: return state_ >= kClosed ? result_ : 0;
  }
  if (state_ >= kOpening && state_ <= kClosing && parts_.rows) RefreshRows();
  return state_ >= kClosed ? result_ : ret;
}

void CShopUI_MainWin::Update(float dt) {
  CEasyUIBase3DInText::Update(dt);
  drawnRows_ = pendingRows_;
  UiColorScale style;
  style.alignFlags = kRightAligned;
  // Left out in kOpening, where the total stays empty as In set it.
  if (totalPart_ >= 0 && state_ >= kRunning && state_ <= kClosing) SetText(totalPart_, pendingTotal_, &style);
}

void CShopUI_MainWin::Draw(const Mat44& view, const Mat44& proj) {
  // ShopScreen draws all three windows each frame; without this return an idle one would overwrite
  // the shared bar's value set by the open one.
  if (state_ == kNotOpened || state_ == kClosed) return;
  if (ModelObject* bar = GetSlideBUi()->GetLayoutModel(0)) bar->SetMaterialValue(phase_ == 1 ? 1.0f : 0.0f);
  CEasyUIBase3DInText::Draw(view, proj);
}

// ---- fusion window ----

namespace {
constexpr const char* kMaterialIcons[kFusionMaterialCount] = {"j_icon_00", "j_icon_01", "j_icon_02", "j_icon_03",
                                                              "j_icon_04"};
}

void CShopUI_GoseiWin::Init() {
  CEasyUIBase3DInText::Init();
  state_ = kNotOpened;
  result_ = -1;
  idle_ = 0.0f;
  textsShown_ = false;
  pendingRows_ = drawnRows_ = 0;
  pendingLineCount_ = lineCount_ = 0;
}

// There are no categories, so the base motions are enough and no extra table is set.
void CShopUI_GoseiWin::Load(const CatSlot* cat, const char* name) {
  CEasyUIBase3DInText::Load(cat, name);
  totalPart_ = FindPartByName(0, "total_00");
  state_ = kNotOpened;
  parts_ = ShopParts{};
}

void CShopUI_GoseiWin::Wire(const ShopParts& parts) {
  parts_ = parts;
  cart_.Reset(parts.lists);
}

bool CShopUI_GoseiWin::In() {
  CEasyUIBase3DInText::In();
  if (parts_.credit) parts_.credit->In();
  if (parts_.rows)
    for (int i = 0; i < kRows; ++i) {
      parts_.rows[i].Select(false);
      parts_.rows[i].In();
    }
  if (parts_.cursor) parts_.cursor->In();
  state_ = kOpening;
  result_ = -1;
  idle_ = 0.0f;
  cart_.Reset(parts_.lists);
  SelectRow(0);
  UpdateRange();
  EmptyTotal(this, totalPart_);
  textsShown_ = true;
  RefreshRows();
  return true;
}

bool CShopUI_GoseiWin::Loop() {
  CEasyUIBase3DInText::Loop();
  if (state_ == kOpening) state_ = kRunning;
  result_ = -1;
  return true;
}

bool CShopUI_GoseiWin::Out() {
  CEasyUIBase3DInText::Out();
  if (parts_.credit) parts_.credit->Out();
  if (parts_.rows)
    for (int i = 0; i < kRows; ++i) parts_.rows[i].Out();
  if (parts_.cursor) parts_.cursor->Out();
  CSlideBUi* bar = GetSlideBUi();
  if (bar->IsInOrLoop()) bar->Out();
  phase_ = 2;
  return true;
}

// Takes a row on the screen, not a list index: with top 4, recipe 6 is row 2.
void CShopUI_GoseiWin::SelectRow(int row) {
  if (!parts_.rows) return;
  for (int i = 0; i < kRows; ++i) {
    const bool on = i == row;
    if (parts_.rows[i].IsSelected() != on) {
      parts_.rows[i].Select(on);
      parts_.rows[i].Loop();
    }
  }
}

void CShopUI_GoseiWin::UpdateRange() {
  CSlideBUi* bar = GetSlideBUi();
  if (cart_.Count() < kRows) {
    if (bar->IsInOrLoop()) bar->Out();
    bar->SetRow(cart_.Top());
    return;
  }
  if (!bar->IsInOrLoop()) {
    bar->SetLayoutVisible(0, true);
    bar->PlayLoop();
  }
  Vec4 at;
  if (PartPoint(*this, "j_bar", &at)) bar->SetPosition(at);
  bar->SetLength(kFusionBarLength);
  bar->SetRange(cart_.Count(), kRows);
  bar->SetRow(cart_.Top());
}

void CShopUI_GoseiWin::Confirm() {
  switch (cart_.Confirm()) {
    case ShopConfirm::kMaterialsShort:
      Notice(parts_.notice, "SHOP_FUSION_NG");
      state_ = kNotice;
      break;
    case ShopConfirm::kNothingChosen:
      Notice(parts_.notice, "SHOP_NON");
      state_ = kNotice;
      break;
    case ShopConfirm::kMoneyShort:
      Notice(parts_.notice, "SHOP_BUY_NG");
      state_ = kNotice;
      break;
    case ShopConfirm::kAsk:
      Ask(parts_.question, "SHOP_FUSION");
      state_ = kAsking;
      break;
  }
}

// As in the buy window, one success outweighs refusals. A complete refusal always opens a notice
// here, so Logic sets kRunning before calling.
void CShopUI_GoseiWin::Execute() {
  const ShopExecuteResult r = cart_.Execute();
  if (r.done > 0) {
    ShopPlayVoice("n98sys098090");
    ShopSay(parts_.talk, kFusedLine);
  } else if (r.refused > 0) {
    PlayMenuSe(kSeRefuse);
    Notice(parts_.notice, "SHOP_FUSION_NG");
    state_ = kNotice;
  }
  SelectRow(0);
  UpdateRange();
}

void CShopUI_GoseiWin::RefreshRows() {
  const int n = cart_.Visible();
  for (int i = 0; parts_.rows && i < kRows; ++i) {
    const ShopListEntry* e = cart_.Entry(cart_.Top() + i);
    if (!e || i >= n) {
      parts_.rows[i].SetTexts("", "", "");
      continue;
    }
    char fee[24], quantity[8];
    std::snprintf(fee, sizeof fee, "%d", e->price);
    std::snprintf(quantity, sizeof quantity, "%d", e->quantity);
    parts_.rows[i].SetTexts(e->text, fee, quantity);
    parts_.rows[i].SetDim(false);
  }
  std::snprintf(pendingTotal_, sizeof pendingTotal_, "%lld", static_cast<long long>(cart_.TotalFee()));
  pendingRows_ = n;
  // The fusion cursor is a list index, so the row is its distance from the top: cursor 9 with top
  // 4 sits on row 5.
  const int cursorRow = cart_.Cursor() - cart_.Top();
  if (parts_.cursor && parts_.rows && n > 0) parts_.cursor->SetPosition(parts_.rows[cursorRow].QuantityPos());
  // The cursor recipe's materials, greyed where the stock falls short.
  pendingLineCount_ = 0;
  const FusionRecipe* recipe = cart_.Recipe(cart_.Cursor());
  const ShopListEntry* e = cart_.Entry(cart_.Cursor());
  const int k = cart_.MaterialCount(cart_.Cursor());
  // Quantity 0 still shows what one fusion needs. A count of 3 gives x 3 at quantity 0 or 1 and
  // x12 at quantity 4.
  const int m = e ? std::max(1, static_cast<int>(e->quantity)) : 1;
  for (int i = 0; recipe && i < k; ++i) {
    MaterialLine& line = pendingLines_[i];
    const char* name = FindTableText(kTextItemName, recipe->materialKeys[i], 0);
    std::snprintf(line.name, sizeof line.name, "%s", name ? name : "");
    // The text stops at 99, but the stock check below uses the full product: 30 pieces times 4
    // shows x99 and asks for 120.
    std::snprintf(line.need, sizeof line.need, "x%2d", std::clamp(recipe->materialCounts[i] * m, 0, 99));
    line.short_ = !HaveCode(recipe->materialKeys[i], recipe->materialCounts[i] * m);
  }
  pendingLineCount_ = recipe ? k : 0;
  // Icons of unused material slots are hidden by scaling them to 0.
  for (int i = 0; i < kFusionMaterialCount; ++i) SetPartScale(kMaterialIcons[i], i < pendingLineCount_ ? 1.0f : 0.0f);
}

// Follows the buy window's pattern without categories: returns 2 when the cursor moved to another
// recipe, 1 once closed, else 0.
int CShopUI_GoseiWin::Logic(std::uint32_t trigger, std::uint32_t repeat) {
  int ret = 0;
  switch (state_) {
    case kOpening:
      if (phase_ == 1) state_ = kRunning;
      break;
    case kRunning: {
      const int n = cart_.Visible();
      const int oldCursor = cart_.Cursor();
      const int clicked = HitRow(0, "s_fitem_%02d", n);
      if (clicked >= 0 && clicked == cart_.Cursor() - cart_.Top()) trigger |= kButtonCross;
      if (n > 0) {
        char left[24], right[24];
        // Rectangle names count rows from 1, without a leading zero: cursor 9 with top 4 gives
        // s_fitem_l6.
        const int row = cart_.Cursor() - cart_.Top() + 1;
        std::snprintf(left, sizeof left, "s_fitem_l%d", row);
        std::snprintf(right, sizeof right, "s_fitem_r%d", row);
        if (Hit(0, left)) repeat |= kButtonLeft;
        if (Hit(0, right)) repeat |= kButtonRight;
      }
      float held = 0.0f;
      const bool barHeld = cart_.Count() > kRows && BarHeld("s_fbar_bar", &held);
      const int pointed = HitRow(1, "s_fitem_%02d", n);
      if (barHeld) {
        if (cart_.DragBar(held)) PlayMenuSe(kSeCursor);
      } else if (pointed >= 0) {
        if (cart_.PointAtRow(pointed)) PlayMenuSe(kSeCursor);
      } else if ((repeat & kButtonDown) && cart_.Count() > 0) {
        cart_.MoveDown();
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if ((repeat & kButtonUp) && cart_.Count() > 0) {
        cart_.MoveUp();
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if ((repeat & kButtonLeft) && cart_.Count() > 0) {
        if (parts_.cursor) parts_.cursor->PlayLeftOn();
        cart_.DecreaseQuantity(cart_.Cursor());
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if ((repeat & kButtonRight) && cart_.Count() > 0) {
        if (parts_.cursor) parts_.cursor->PlayRightOn();
        cart_.IncreaseQuantity(cart_.Cursor());
        PlayMenuSe(kSeCursor);
        idle_ = 0.0f;
      } else if (trigger & kButtonCross) {
        Confirm();
        PlayMenuSe(kSeConfirm);
        idle_ = 0.0f;
      } else if (trigger & kButtonCircle) {
        Out();
        result_ = 1;
        state_ = kClosing;
        PlayMenuSe(kSeBack);
        idle_ = 0.0f;
      }
      idle_ += kIdleStep;
      // Any move, by button, pointer or bar, ends up here; it restarts the idle time, which
      // pointing alone does not in the chain above.
      if (cart_.Cursor() != oldCursor) {
        ret = 2;
        SelectRow(cart_.Cursor() - cart_.Top());
        UpdateRange();
        idle_ = 0.0f;
      }
      const ShopListEntry* e = cart_.Entry(cart_.Cursor());
      char help[128] = "";
      if (e) {
        const char* use = TextByKey("UPDPRO_USE_NUM", 0);
        const char* desc = GetProgramDescText(e->number);
        std::snprintf(help, sizeof help, "%s[%s%02d]", desc ? desc : "", use ? use : "",
                      GetProgramDefaultLevel(e->number));
      }
      // Written in each running call; with no recipe under the cursor the empty text clears the
      // line.
      GetHelpWinUi()->SetLowerText(help, kLowerHelpWidth);
      if (idle_ >= kIdleSeconds) {
        idle_ = 0.0f;
        ShopPlayVoice(kIdleVoices[RandInclusive(4)]);
      }
      for (int i = 0; i < n; ++i)
        SetShopItemIcon(GetShopItemSet(i), kShopPrograms, cart_.Entry(cart_.Top() + i)->number);
      GetSlideBUi()->SetRow(cart_.Top());
      break;
    }
    case kClosing:
      if (phase_ == -1 || IsLayoutMotionEnd()) {
        result_ = 1;
        textsShown_ = false;
        state_ = kClosing + 3;  // past the question and notice states: finished
        return 1;
      }
      break;
    case kNotice:
      if (parts_.notice) parts_.notice->Logic();
      if (!parts_.notice || parts_.notice->IsClosed()) state_ = kRunning;
      break;
    case kAsking:
      if (parts_.question) parts_.question->Input();
      if (!parts_.question || !parts_.question->IsShown()) {
        state_ = kRunning;
        if (parts_.question && parts_.question->GetAnswer() == 1) Execute();
      }
      break;
    // A finished window keeps returning its result until In opens it again.
    default: return state_ > kAsking ? result_ : 0;
  }
  if (state_ >= kOpening && state_ <= kAsking && parts_.rows) RefreshRows();
  return ret;
}

void CShopUI_GoseiWin::Update(float dt) {
  CEasyUIBase3DInText::Update(dt);
  drawnRows_ = pendingRows_;
  lineCount_ = pendingLineCount_;
  // The material lines are copied along with their count, so Draw reads a matching set.
  std::memcpy(lines_, pendingLines_, sizeof lines_);
  UiColorScale style;
  style.alignFlags = kRightAligned;
  if (totalPart_ >= 0 && state_ >= kRunning && state_ <= kAsking) SetText(totalPart_, pendingTotal_, &style);
}

void CShopUI_GoseiWin::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kNotOpened || state_ > kAsking) return;
  if (ModelObject* bar = GetSlideBUi()->GetLayoutModel(0)) bar->SetMaterialValue(phase_ == 1 ? 1.0f : 0.0f);
  CEasyUIBase3DInText::Draw(view, proj);
  // The material texts show in phase 1 alone, so they appear after the opening and go at once when
  // Out sets phase 2.
  if (!textsShown_ || phase_ != 1) return;
  BeginFontText(0);
  for (int i = 0; i < lineCount_; ++i) {
    const float c = lines_[i].short_ ? 0.6f : 1.0f;
    char part[24];
    std::snprintf(part, sizeof part, "sozai_name_%02d", i);
    Vec4 at, pixel(0, 0, 0, 0);
    // Unlike the rows, these places go through the camera: ProjectToScreen turns the part's
    // position into pixels. A missing part or failed projection skips the text.
    if (PartPoint(*this, part, &at) && ProjectToScreen(pixel, at, view, proj)) {
      const float fit = FitTextScale(lines_[i].name, 1.0f, kMaterialNameWidth);
      DrawUiText(lines_[i].name, pixel.x, pixel.y, c, c, c, 1.0f, fit, 1.0f, kLeftCentred, 0.0f, kKeepSpacing,
                 kKeepSpacing);
    }
    std::snprintf(part, sizeof part, "sozai_num_%02d", i);
    if (PartPoint(*this, part, &at) && ProjectToScreen(pixel, at, view, proj))
      DrawUiText(lines_[i].need, pixel.x, pixel.y, c, c, c, 1.0f, 1.0f, 1.0f, kRightCentred, 0.0f, kKeepSpacing,
                 kKeepSpacing);
  }
}
