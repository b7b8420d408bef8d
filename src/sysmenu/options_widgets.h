#pragma once
// The widgets of the options screen: its background with the row anchors, a
// menu row, the setting panel that shows one page at a time, and the message
// window with its two buttons (also used by the equipment and shop screens),
// plus the dimming background of the online menus' message windows.
//
// The background, the rows and the panel keep a motion state word: 0 hidden
// (neither updated nor drawn), 1 In playing, 2 idle loop, 3 Out or a one-shot
// motion playing. A motion key names a model motion and a material animation
// of the same name in the options cat; playing one shows layout 0, starts
// both, and ends when the model motion has reached its last frame.
#include <cstdint>

#include "core/math.h"
#include "ui/layout_widget.h"

struct CatSlot;
class CTexture;

// A named motion of a widget's cat: occurrence n of a key, looping or once.
struct OptionsMotionKey {
  const char* key;
  int occurrence;
};

// Shared base of the three options widgets that play their motions by key.
class COptionsKeyWidget : public CMenuBaseUi {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  // Shows layout 0 and starts the key's model motion and material animation.
  bool PlayKey(const char* key, int occurrence, bool loop);
  bool IsKeyEnded() const;
  int GetState() const { return state_; }
  // The generic state tests of the menus: opened once past In, closed when hidden.
  bool IsOpened() const { return state_ > 1; }
  bool IsClosed() const { return state_ == 0; }
  const CatSlot* GetCat() const { return cat_; }

 protected:
  const CatSlot* cat_ = nullptr;
  std::int32_t state_ = 0;
};

// Background ("CONF_BG") with the anchors "j_menu_%02d" of the nine rows.
class CConfigBgZV : public COptionsKeyWidget {
 public:
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  // Position of the background's part "j_menu_%02d" of the row.
  Vec4 GetRowAnchor(int row) const;
};

// One menu row ("CONF_MENU"), its label swapped in from "CONF_SWAP_TEX".
class CConfigZV : public COptionsKeyWidget {
 public:
  static constexpr int kCheatLockedLabel = 9;
  static constexpr int kCheatLabel = 7;

  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void SetHighlight(int on);
  void PlaySelected();
  void SetLabel(int n);
  void SetCheatLabel(bool available) { SetLabel(available ? kCheatLabel : kCheatLockedLabel); }
  int GetHighlight() const { return highlight_; }
  int GetLabel() const { return label_; }

 private:
  std::int32_t highlight_ = 0;
  std::int32_t label_ = -1;
};

// The setting panel ("CONF_SET"): one page at a time, its marker, values
// and the eight visible rows of the binding list.
class CConfigSetZV : public COptionsKeyWidget {
 public:
  static constexpr int kKeyRows = 8;
  static constexpr int kShowDelay = 2;
  static constexpr float kKeyScrollLength = 316.0f;

  void Init() override;
  void Update(float dt) override;
  // Places the page's marker on the page row after the motions are evaluated.
  void AdjustParts(float t) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return true; }

  void ShowPage(int page);
  void HidePage();
  void PlaceDisplayCursor(int row);
  void SetPageRow(int row) { pageRow_ = row; }
  void SetColumn(int column) { column_ = column; }
  void SetOnline(bool on) { online_ = on; }

  void SetVolumeGauge(int row, float fraction);
  void SetVoiceSwitch(int i, bool on);
  void SetCameraValue(int row, int v);
  void SetDisplayValue(int row, int v);
  void SetLanguageValue(int row, int v);
  void SetScreenValue(int row, int v);
  void SetCheatValue(int row, int v);

  // Binding list: the text shown in a cell (null shows "-"), the row's action
  // label, and the shared scroll bar.
  void SetKeyText(int row, int column, const char* text);
  const char* GetKeyText(int row, int column) const;
  // The text a cell draws: its binding or "-".
  const char* GetShownKeyText(int row, int column) const;
  void SetKeyRowLabel(int row, int action);
  void ShowKeyScrollBar();
  void HideKeyScrollBar();
  void SetKeyScrollTop(int top);
  void SetSubCursorVisible(bool on);
  Vec4 GetMainCursorPos(int i) const;
  Vec4 GetLRCursorPos(int side, int row) const;

  int GetPage() const { return page_; }
  int GetPageRow() const { return pageRow_; }
  int GetColumn() const { return column_; }
  int GetShowCountdown() const { return showCountdown_; }
  bool IsKeyScrollBarShown() const { return keyScrollShown_ != 0; }
  int GetKeyScrollTop() const { return keyScrollTop_; }
  int GetScreenType() const { return screenType_; }
  bool IsModelVisible() const { return IsLayoutVisible(0); }

 private:
  Vec4 PartPosition(const char* name) const;
  void SetMaskScales(const char* const* parts, int count, int chosen);
  void PlaceMarker(const char* marker, const Vec4& at, const Vec4& origin);
  void DrawKeyTexts(const Mat44& view, const Mat44& proj);

  std::int32_t page_ = 0;
  std::int32_t pageRow_ = 0;
  std::int32_t column_ = 0;
  const char* keyText_[kKeyRows][2] = {};
  std::uint8_t keyScrollShown_ = 0;
  std::int32_t showCountdown_ = 0;
  std::int32_t keyScrollTop_ = 0;
  std::int32_t screenType_ = 0;
  bool online_ = false;
};

// A button of the message window; motions 0 appear, 1 selected, 2 not
// selected, 3 pressed, 4 leave when selected, 5 leave when not.
class CConfMsgBtn : public CMenuBaseUi {
 public:
  static constexpr int kMotions = 6;

  void Init() override;
  void Release() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  using CMenuBaseUi::Load;
  // Model and texture of occurrence i + 1 of `name`, its label image swapped in.
  void Load(const CatSlot* cat, const char* name, int i);
  void LoadButton(const CatSlot* cat, int i);
  void Show();
  void SetSelected(bool on);
  void Press();
  void Hide();
  bool IsShown() const { return shown_ != 0; }
  bool IsSelected() const { return selected_ != 0; }

 private:
  std::uint8_t shown_ = 0;
  std::uint8_t selected_ = 0;
  LayoutMotionEntry table_[kMotions];
};

// The options' message window ("NOTIFY_WIN_C"): a yes/no question with
// "no" selected first, or a prompt without buttons.
class CConfMsgWin : public CMenuBaseUi {
 public:
  static constexpr int kTextSize = 256;

  ~CConfMsgWin() override;
  void Init() override;
  void Release() override;
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void SetText(const char* text);
  const char* GetText() const { return text_; }
  void OpenQuestion();
  void OpenPrompt();
  void Close();
  // 1 when "yes" is selected, else 0.
  int GetAnswer() const { return buttons_[0].IsSelected() ? 1 : 0; }
  void SelectButton(bool no);
  // The yes/no input, once a frame while a question is open.
  void Input();
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool IsShown() const { return shown_ != 0; }
  // The window's In has ended (its loop plays).
  bool IsFullyOpen() const { return shown_ && (IsMotion(1) || GetLayoutCount() == 0); }
  CConfMsgBtn& Button(int i) { return buttons_[i & 1]; }

 private:
  bool ButtonsReady() const;
  void PressBoth();

  std::uint8_t shown_ = 0;
  char text_[kTextSize] = {};
  CConfMsgBtn buttons_[2];
  LayoutMotionEntry table_[3];
};

// The dimming background of the message windows ("CUI_BLACK").
class CConfMsgWinBG : public CMenuBaseUi {
 public:
  void Init() override;
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Show();
  bool IsShown() const { return shown_ != 0; }

 private:
  std::uint8_t shown_ = 0;
  LayoutMotionEntry table_[1];
};
