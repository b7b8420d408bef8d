#pragma once
// Two small widgets of the setup and shop screens: the page arrows beside a
// paged list ("SETUP_PAGE_YAZI" of the setup group), which flash when the page
// changes, and a message window drawn with the notice picture
// ("NOTIFY_WIN_A") over a dimming background ("CUI_BLACK").
#include <cstdint>

#include "ui/layout_widget.h"

class CPageYazirusi : public CMenuBaseUi {
 public:
  enum State : int { kHidden = 0, kOpening = 1, kLooping = 2, kFlashing = 3, kClosing = 4 };

  void Init() override;
  void Load();  // the setup group's "SETUP_PAGE_YAZI"
  using CMenuBaseUi::Load;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  // Accepted in any state, also hidden: the arrows show again while they flash.
  bool Flash(bool left);
  void Close();
  int GetState() const { return state_; }
  // The motion the arrows play (NameHash of its name; 0 for none).
  NameKey GetPlayingName() const { return playing_; }

 private:
  void StartPair(const char* name, bool loop);

  std::int32_t state_ = kHidden;
  NameKey playing_ = 0;
};

// The dimming background behind message windows: a full-screen layout with
// the standard IN, LOOP and OUT motions.
class CNetMessageWindowBG : public CMenuBaseUi {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Show();  // plays IN
  void Hide();  // clears the shown flag
  bool IsShown() const { return shown_; }
  void Draw(const Mat44& view, const Mat44& proj) override;

 private:
  LayoutMotionEntry table_[3];
  bool shown_ = false;
};

class CComMessageWindow : public CMenuBaseUi {
 public:
  static constexpr int kTextSize = 255;

  void Init() override;
  void Release() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Load(const CatSlot* cat, const char* name) override;
  void LoadDefault();
  void SetText(const char* text);  // copied, at most 254 characters
  void Open();                     // ignored while shown
  void Tick();                     // once a frame by the owner
  void DrawWindow();
  bool Close();
  bool IsShown() const { return shown_; }
  const char* GetText() const { return text_; }
  CNetMessageWindowBG& Background() { return background_; }

 private:
  LayoutMotionEntry table_[3];
  bool shown_ = false;
  char text_[kTextSize] = {};
  CNetMessageWindowBG background_;
};
