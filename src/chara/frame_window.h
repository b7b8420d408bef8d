#pragma once
// Frame windows of action data: an entry is active from its first frame up to,
// but not including, its last one.

// True when frame x lies in [from, to). A window with from == to holds exactly
// that one frame (a single-frame entry); from > to holds nothing.
constexpr bool IsInFrameWindow(float from, float to, float x) {
  if (from > to) return false;
  if (from == to) return x == from;
  return x >= from && x < to;
}
