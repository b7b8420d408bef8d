/*
 * Evaluates the chat log's scroll by linear interpolation: from 10 to 30, halfway, gives 20.
 */
#include "net/chat_log_scroll.h"

float CNetRoomUI_ChatLog::GetScrollValue() const {
  for (const ChatScrollEntry& e : scroll_) {
    if (!e.active) continue;
    if (e.duration <= 0.0f) return e.to;
    return e.from + (e.to - e.from) * e.elapsed / e.duration;
  }
  return 0.0f;
}
