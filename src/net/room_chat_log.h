#pragma once
// The room's chat log: a dark panel that slides in from the right edge and
// pages through the last 40 messages, five a page, newest first. Its slide is
// a few scroll entries, each moving the log's scroll value from one place to
// another over a time; the first active entry is the one that plays, and the
// log keeps only the entry of its slide state active.
#include <cstdint>

#include "graphics/draw2d.h"
#include "net/chat_manager.h"

struct CatSlot;
class CTexture;

struct ChatScrollEntry {
  bool active = false;
  float from = 0.0f;
  float to = 0.0f;
  float elapsed = 0.0f;
  float duration = 0.0f;
};

class CNetRoomUI_ChatLog : public CChatLog {
 public:
  static constexpr int kScrollEntries = 4;
  static constexpr int kRecords = 40;
  static constexpr int kLinesPerPage = 5;
  static constexpr int kNameBytes = 80;
  static constexpr int kTextBytes = 256;
  static constexpr float kSlideWidth = 286.0f;
  static constexpr float kSlideFrames = 6.0f;
  enum Slide : int { kHidden = -1, kSlidingIn = 0, kShown = 1, kSlidingOut = 2 };

  struct Record {
    char name[kNameBytes];
    char text[kTextBytes];
    std::uint8_t member;
    std::uint8_t serial;
    std::int16_t speaker;
    std::int16_t phrase;
  };

  CNetRoomUI_ChatLog();

  // 0 when no entry is active, else from + (to - from) x elapsed / duration of
  // the active entry (its end value when it has no duration).
  float GetScrollValue() const;
  ChatScrollEntry& ScrollEntry(int i) { return scroll_[i < 0 ? 0 : i >= kScrollEntries ? kScrollEntries - 1 : i]; }

  void Clear() override;
  void Update(float) override {}
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  int Input() override;
  bool IsOpen() const override { return slide_ >= 0; }
  void Open() override;
  void Close() override;
  void Add(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) override;
  // The header picture "CHAT_LOG" of the cat, the panel and the slide.
  void Load(const CatSlot* cat, const char* name);

  int slide() const { return slide_; }
  int input_state() const { return input_; }
  int count() const { return count_; }
  int page() const { return page_; }
  int page_count() const { return page_count_; }
  int newest() const { return newest_; }
  const Record& record(int i) const { return records_[i]; }
  // The records page `page` shows, newest first; the count written (0 to 5).
  int PageRecords(int page, int out[kLinesPerPage]) const;
  const Vertex28* panel() const { return panel_; }
  float header_left() const { return header_[0]; }

 private:
  void PlacePanel(float offset);
  void SetSlide(int state);
  void RecountPages();

  ChatScrollEntry scroll_[kScrollEntries];
  Vertex28 panel_[6] = {};
  const CTexture* header_texture_ = nullptr;
  float header_uv_[4] = {};
  float header_[4] = {};
  int slide_ = kHidden;
  int input_ = 0;
  Record records_[kRecords] = {};
  std::int16_t write_ = 0;
  std::int16_t count_ = 0;
  std::int16_t newest_ = 0;
  std::int16_t page_ = 0;
  std::int16_t page_count_ = 1;
};

// The game's room chat log.
CNetRoomUI_ChatLog& GetRoomChatLog();

// Copies a UTF-8 name into `size` bytes, cut before a character that would
// not fit whole.
void CopyUtf8Cut(char* out, int size, const char* text);
// Copies a Shift-JIS text into `size` bytes, cut before a double-byte
// character that would not fit whole.
void CopyCp932Cut(char* out, int size, const char* text);
