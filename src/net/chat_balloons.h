#pragma once
// The balloons of an online quest: at most three in the top-left corner, each
// with the speaker's face icon, the sender's name on a strip of the sender's
// colour and the line below it. A balloon slides in from the left edge, stays
// five seconds and slides out; the newest takes the top row and pushes the
// older ones down. The same balloons carry the subtitles of action voices
// while the option for chat text is on.
#include <cstdint>

#include "net/chat_manager.h"

class CTexture;
struct DeviceTexture;

struct ChatBalloon {
  enum Quad : int { kLowerBody = 0, kLowerEnd, kUpperBody, kUpperEnd, kIcon, kQuads };
  struct Rect {
    float x0, y0, x1, y1;
  };
  int phase = -1;
  float display_time = 0.0f;
  float phase_time = 0.0f;
  const DeviceTexture* texture[kQuads] = {};
  Rect uv[kQuads] = {};
  Rect rect[kQuads] = {};
  char name[80] = {};
  const char* text = nullptr;
  bool active = false;
  bool icon = false;
  std::int16_t row = 0;
};

class ChatBalloonSet {
 public:
  static constexpr int kBalloons = 3;
  static constexpr float kShowFrames = 300.0f;
  static constexpr float kSlideFrames = 6.0f;
  static constexpr float kRowHeight = 52.0f;
  static constexpr float kWidthPerByte = 13.77f;
  static constexpr float kLineHeight = 16.32f;
  static constexpr float kNameBase = 187.92f;

  struct PhaseEntry {
    float x0, y0, x1, y1, duration;
  };
  struct RowEntry {
    float extra_width, extra_height, push;
    bool used;
  };

  void Init();
  void Exit();
  // Pictures 15 (the strips) and 12 (the icons) of the set.
  void Load(const CTexture* set);
  void Update();
  void Draw();
  // Colour number c (member slot + 16 for chat), the sender's name, the line
  // and the icon (character id; negative: none).
  void Show(int colour, const char* name, const char* text, int icon);
  void ShowVoiceLine(const char* name, const char* text, int character);
  void StartHide(int slot);
  void Layout(float t, int slot);
  int GetActiveCount() const { return active_count_; }

  const ChatBalloon& balloon(int i) const { return balloons_[i]; }
  const RowEntry& row(int i) const { return rows_[i]; }
  int next_slot() const { return next_; }

 private:
  // Every balloon free and empty; counters, rows and phases cleared.
  void Clear();
  void SetColour(ChatBalloon& b, float du, float dv);

  ChatBalloon balloons_[kBalloons];
  int active_count_ = 0;
  int next_ = 0;
  PhaseEntry phases_[3] = {};
  RowEntry rows_[kBalloons] = {};
};

// The game's balloons.
ChatBalloonSet& GetChatBalloonSet();

namespace ActChat {

// The quest's talk display: every message becomes a balloon.
class CActUI_ChatMulti : public CChatDisp {
 public:
  void SetBalloons(ChatBalloonSet* set) { set_ = set; }
  ChatBalloonSet* balloons() const { return set_; }

  void Update(float) override {}
  void Animate() override { Step(); }
  void Draw(const Mat44& view, const Mat44& proj) override;
  void* Step() override;
  void Show(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) override;
  void ShowLine(const char* name, const char* text, int speaker, int serial, int phrase, int life) override;
  int GetActiveCount() const override { return set_ ? set_->GetActiveCount() : 0; }

 private:
  ChatBalloonSet* set_ = nullptr;
};

// The game's quest display.
CActUI_ChatMulti& GetQuestChatDisplay();

}  // namespace ActChat
