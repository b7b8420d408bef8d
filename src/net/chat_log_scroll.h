#pragma once
// The scroll record of the online room's chat log: a few animation entries,
// each moving the log's scroll value from one place to another over a time;
// the first active entry is the one that plays.

struct ChatScrollEntry {
  bool active = false;
  float from = 0.0f;
  float to = 0.0f;
  float elapsed = 0.0f;
  float duration = 0.0f;
};

class CNetRoomUI_ChatLog {
 public:
  static constexpr int kScrollEntries = 4;

  // 0 when no entry is active, else from + (to - from) x elapsed / duration of
  // the active entry (its end value when it has no duration).
  float GetScrollValue() const;
  ChatScrollEntry& ScrollEntry(int i) { return scroll_[i < 0 ? 0 : i >= kScrollEntries ? kScrollEntries - 1 : i]; }

 private:
  ChatScrollEntry scroll_[kScrollEntries];
};
