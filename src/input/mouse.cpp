/*
 * Turns one device read per frame into button states, drag codes, a wheel step and two pointer
 * records, all kept in the single global g. The window code feeds in pointer positions and frame
 * clicks between polls; LatchFramePointer must run before PollMouse, because the poll copies the
 * latched position into the records. The gated readers then hide the results while the mouse is
 * off or a frame click is still blocking their button. The mapping functions at the end scale the
 * records into virtual-screen, target or touch-report coordinates.
 */
#include "input/mouse.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "base/log.h"
#include "input/mouse_view.h"
#include "system/cvsync.h"
#include "platform/input/input_device.h"

namespace {

constexpr const char* kTag = "mouse";
// A lost device is acquired again at once, but only this many times per
// failed read; the next frame tries again.
constexpr int kMaxReacquireTries = 8;
// A non-client click blocks its button for this many frames.
constexpr int32_t kNonClientBlockFrames = 3;
// Polls after which a pressed button counts as held.
constexpr int32_t kHeldAfterPolls = 5;
// Motion (device units per frame) beyond which a held button drags.
constexpr int32_t kDragThreshold = 5;

// The counter holds the consecutive polls with the button down and returns to 0 on the first poll
// with it up.
struct ButtonTrack {
  int32_t state = kMouseUp;
  int32_t counter = 0;
};

// The latch remembers that the current hold has dragged at some point, even if the motion has
// since stopped and the code is back to 0.
struct DragTrack {
  int32_t code = 0;
  bool latch = false;
};

struct MouseGlobals {
  bool ready = false;
  MouseDeviceState device;
  // The reported pair changes whenever the window code calls in; the frame pair changes only in
  // LatchFramePointer, so everything computed in one frame sees one position.
  int32_t reportedX = 0, reportedY = 0;
  int32_t frameX = 0, frameY = 0;
  MouseRecord records[2];
  ButtonTrack left, right, middle;
  int32_t wheel = 0;
  DragTrack leftDrag, rightDrag;
  int32_t leftAmounts[4] = {};
  // Remaining block frames, indexed by the NonClientMouse value.
  int32_t blocks[9] = {};
  bool off = false;
  int32_t offCounter = 0;
  bool reacquireWarned = false;
};

MouseGlobals g;

// Negating INT_MIN would overflow, so it becomes INT_MAX.
int32_t Magnitude(int32_t v) { return v == INT_MIN ? INT_MAX : (v < 0 ? -v : v); }

int32_t Block(NonClientMouse m) { return g.blocks[static_cast<int>(m)]; }

bool LeftBlocked() { return Block(NonClientMouse::LeftDown) > 0 || Block(NonClientMouse::LeftDoubleClick) > 0; }
bool MiddleBlocked() { return Block(NonClientMouse::MiddleDown) > 0 || Block(NonClientMouse::MiddleDoubleClick) > 0; }

// One poll of a button. A press that follows directly on a release starts a
// new press (it would otherwise go on reading as released while held down).
void StepButton(ButtonTrack& b, bool pressed, MouseRecord* record) {
  // Pressed lasts several polls: a button kept down reads as pressed on polls 1 to 4 and as held
  // from poll 5, when the counter reaches kHeldAfterPolls. Released lasts one poll, after which
  // the button is up or, if down again, newly pressed.
  if (pressed) {
    ++b.counter;
    if (b.state == kMouseUp || b.state == kMouseReleased) {
      b.state = kMousePressed;
      if (record) {
        record->pressX = g.frameX;
        record->pressY = g.frameY;
      }
    } else if (b.counter >= kHeldAfterPolls) {
      b.state = kMouseHeld;
    }
  } else {
    if (b.state == kMousePressed || b.state == kMouseHeld) {
      b.state = kMouseReleased;
    } else {
      b.state = kMouseUp;
      // The press position survives the released poll, so a reader of the release can still see
      // where the press began; it is cleared one poll later.
      if (record) record->pressX = record->pressY = 0;
    }
    b.counter = 0;
  }
}

// Only a held button drags, and motion must exceed the threshold: 5 units do nothing, 6 do. With
// mx = -8 and my = -12 the code is 5 (up-left) and the amounts are 12 for up and 8 for left.
// Amounts are positive magnitudes and go back to 0 on a poll without such motion.
void StepDrag(int32_t state, int32_t mx, int32_t my, DragTrack& d, int32_t* amounts) {
  int32_t a[4] = {};
  if (state == kMouseHeld) {
    bool up = false, down = false, left = false, right = false;
    if (my < -kDragThreshold) {
      up = true;
      a[kDragUp] = Magnitude(my);
    } else if (my > kDragThreshold) {
      down = true;
      a[kDragDown] = my;
    }
    if (mx < -kDragThreshold) {
      left = true;
      a[kDragLeft] = Magnitude(mx);
    } else if (mx > kDragThreshold) {
      right = true;
      a[kDragRight] = mx;
    }
    if (up || down || left || right) {
      d.latch = true;
      d.code = up && left      ? 5
               : up && right   ? 6
               : down && left  ? 7
               : down && right ? 8
               : up            ? 1
               : down          ? 2
               : left          ? 3
                               : 4;
    } else {
      d.code = 0;
    }
  } else {
    // The latch turns the first poll after a dragging hold into kDragEnded, and clearing it makes
    // the next poll 0. StepButton has run just before, so this code coincides with the released
    // state.
    d.code = d.latch ? kDragEnded : 0;
    d.latch = false;
  }
  if (amounts) std::copy(a, a + 4, amounts);
}

// Pointer position of record n in a target space (the release report's rule).
void MapRecordPointer(const MouseRecord& r, const PointerTarget& t, float* x, float* y) {
  // With the fit flag set, the position is taken relative to the picture inside the bars;
  // otherwise it is a plain ratio to the back buffer. For example, x = 480 on a 960-wide back
  // buffer with width 960 and scale 2 gives 960. Callers check BackBufferKnown first, since the
  // ratio divides by that size.
  const PointerView view = CurrentPointerView();
  if (view.fit) {
    float u = 0.0f, v = 0.0f;
    MapMouseToVirtualScreen(&u, &v, static_cast<float>(r.pointerX), static_cast<float>(r.pointerY));
    *x = t.width * u * t.scale;
    *y = t.height * v * t.scale;
  } else {
    *x = static_cast<float>(r.pointerX) * t.scale * t.width / static_cast<float>(view.backBufferWidth);
    *y = static_cast<float>(r.pointerY) * t.scale * t.height / static_cast<float>(view.backBufferHeight);
  }
}

bool BackBufferKnown() {
  const PointerView view = CurrentPointerView();
  return view.backBufferWidth > 0 && view.backBufferHeight > 0;
}

}  // namespace

void MouseInit() {
  InputBackend& backend = GetInputBackend();
  // Starts from a clean slate, including blocks and the off flag. If opening fails, ready stays
  // false and PollMouse, MouseActivate and MouseShutdown do nothing.
  g = MouseGlobals{};
  if (!backend.MouseOpen()) {
    LOG_ERROR(kTag, "the mouse device could not be opened");
    return;
  }
  backend.MouseAcquire();  // may fail while the window is not in front; polls retry
  ResetMouseState();
  g.ready = true;
}

void MouseShutdown() {
  if (!g.ready) return;
  InputBackend& backend = GetInputBackend();
  backend.MouseUnacquire();
  backend.MouseClose();
  g.ready = false;
}

void MouseActivate(int activationState) {
  if (!g.ready || (activationState != 1 && activationState != 2)) return;
  // If the device can't be acquired, the old button and drag states are dropped rather than left
  // standing.
  if (GetInputBackend().MouseAcquire() != DeviceResult::Ok) ResetMouseState();
}

void SetPointerPosition(int32_t x, int32_t y) {
  g.reportedX = x;
  g.reportedY = y;
}

void OnNonClientMouse(NonClientMouse message) {
  const int i = static_cast<int>(message);
  if (i < 0 || i >= 9) return;
  // A repeated message restarts the count at 3 instead of adding to it.
  g.blocks[i] = kNonClientBlockFrames;
}

void CountDownMouseBlocks() {
  for (int32_t& b : g.blocks)
    if (b > 0) --b;
}

void LatchFramePointer() {
  g.frameX = g.reportedX;
  g.frameY = g.reportedY;
}

void CountDownMouseOff() {
  // A suspension sets the off flag with the counter at 0, so this countdown never ends it; only a
  // counter that reaches 0 here clears the flag.
  if (g.offCounter > 0 && --g.offCounter == 0) g.off = false;
}

void PollMouse() {
  if (!g.ready) return;
  InputBackend& backend = GetInputBackend();
  g.device = MouseDeviceState{};
  if (backend.MouseRead(&g.device) != DeviceResult::Ok) {
    // The loop goes on only while the answer is InputLost; success or another error ends it. Even
    // after a successful acquire nothing is read until the next poll, and this frame reports all
    // buttons up.
    int tries = 0;
    while (tries < kMaxReacquireTries && backend.MouseAcquire() == DeviceResult::InputLost) ++tries;
    // One warning per loss: the flag is cleared again only by a good read.
    if (tries == kMaxReacquireTries && !g.reacquireWarned) {
      LOG_WARN(kTag, "mouse input lost; giving up after %d immediate tries this frame", tries);
      g.reacquireWarned = true;
    }
    ResetMouseState();
    return;
  }
  g.reacquireWarned = false;
  for (MouseRecord& r : g.records) {
    r.motionX = g.device.x;
    r.motionY = g.device.y;
    r.pointerX = g.frameX;
    r.pointerY = g.frameY;
  }
  // The high bit of each button byte means down. The middle button has no record, hence the null.
  StepButton(g.middle, (g.device.buttons[2] & 0x80) != 0, nullptr);
  // Only the sign of the wheel motion is kept, so a fast turn counts as one step per poll.
  g.wheel = g.device.z > 0 ? kWheelForward : (g.device.z < 0 ? kWheelBack : 0);
  StepButton(g.left, (g.device.buttons[0] & 0x80) != 0, &g.records[0]);
  StepButton(g.right, (g.device.buttons[1] & 0x80) != 0, &g.records[1]);
  // Must follow the button steps, because the drag logic needs this poll's button state.
  StepDrag(g.left.state, g.device.x, g.device.y, g.leftDrag, g.leftAmounts);
  StepDrag(g.right.state, g.device.x, g.device.y, g.rightDrag, nullptr);
}

// Leaves the records, the non-client blocks and the off flag as they are. A button still
// physically down will read as a new press at the next good poll.
void ResetMouseState() {
  g.wheel = 0;
  g.left = g.right = g.middle = ButtonTrack{};
  g.leftDrag = g.rightDrag = DragTrack{};
  std::fill(std::begin(g.leftAmounts), std::end(g.leftAmounts), 0);
}

// With 2 frames the mouse comes back on the second CountDownMouseOff. Zero or a negative number
// switches it on at once, also during a suspension.
void SetMouseBlock(int32_t frames) {
  g.offCounter = std::max(frames, 0);
  g.off = frames > 0;
}

bool IsMouseOff() { return g.off; }

void SetMouseSuspended(bool suspended) {
  if (suspended) {
    g.off = true;
    // Discards a running block, so only a block set after the suspension began can keep the mouse
    // off when input resumes.
    g.offCounter = 0;
  } else if (g.offCounter == 0) {
    g.off = false;
  }
}

int32_t MouseMiddleState() {
  if (g.off || MiddleBlocked()) return 0;
  return g.middle.state;
}

int32_t MouseWheelState() { return g.off ? 0 : g.wheel; }

int32_t MouseLeftState() {
  if (g.off || LeftBlocked()) return 0;
  // A release that ends a drag is hidden, so letting go after dragging doesn't read as a click.
  if (g.left.state == kMouseReleased && g.leftDrag.code == kDragEnded) return 0;
  return g.left.state;
}

int32_t MouseRightState() {
  if (g.off || IsRightClickBlocked()) return 0;
  if (g.right.state == kMouseReleased && g.rightDrag.code == kDragEnded) return 0;
  return g.right.state;
}

int32_t MouseLeftDragCode() { return (g.off || LeftBlocked()) ? 0 : g.leftDrag.code; }

int32_t MouseLeftDragAmount(int dir) {
  if (g.off || LeftBlocked() || dir < 0 || dir > 3) return 0;
  return g.leftAmounts[dir];
}

bool GetMouseRecord(MouseRecord* out, int n) {
  // On refusal the caller's record is left untouched.
  if (g.off || !out || n < 0 || n > 1) return false;
  *out = g.records[n];
  return true;
}

bool GetMouseRecordGated(MouseRecord* out, int n) {
  // The drag code is tested as well as the state, so the record is still available on the poll
  // that ends a drag, where the state reads 0. An n other than 0 or 1 is refused by
  // GetMouseRecord.
  if (n == 0) {
    if (MouseLeftDragCode() == 0 && MouseLeftState() == 0) return false;
  } else if (n == 1) {
    const int32_t code = (g.off || IsRightClickBlocked()) ? 0 : g.rightDrag.code;
    if (code == 0 && MouseRightState() == 0) return false;
  }
  return GetMouseRecord(out, n);
}

int32_t MouseRightRawState() { return g.right.state; }
int32_t MouseRightDragCodeRaw() { return g.rightDrag.code; }

bool IsRightClickBlocked() {
  return Block(NonClientMouse::RightDown) > 0 || Block(NonClientMouse::RightDoubleClick) > 0;
}

void MapMouseToVirtualScreen(float* u, float* v, float x, float y) {
  const PointerView view = CurrentPointerView();
  ScreenFitRect r;
  ComputeLetterboxRect(&r, static_cast<float>(view.clientWidth), static_cast<float>(view.clientHeight));
  const bool exclusive = view.exclusiveFullScreen;
  // The letterbox rectangle comes from the client size, but in exclusive full screen the position
  // is divided by the display mode's size. A zero size gives fraction 0 instead of a division by
  // zero.
  const float w = static_cast<float>(exclusive ? view.displayModeWidth : view.clientWidth);
  const float h = static_cast<float>(exclusive ? view.displayModeHeight : view.clientHeight);
  const float nx = w > 0.0f ? x / w : 0.0f;
  const float ny = h > 0.0f ? y / h : 0.0f;
  // The rectangle's edges are fractions of the window. With the picture from 0.125 to 0.875, nx =
  // 0.5 gives u = 0.5, while nx = 0.05 lies on the bar, gives -0.1 and is clamped to 0.
  if (u) *u = std::clamp((nx - r.left) / (r.right - r.left), 0.0f, 1.0f);
  if (v) *v = std::clamp((ny - r.top) / (r.bottom - r.top), 0.0f, 1.0f);
}

bool MapPointerToTarget(float out[3], int count, const PointerTarget& target) {
  // The count only has to be positive; one position is written whatever its value. The off flag
  // and the blocks aren't consulted.
  if (count <= 0 || !g.ready || !out || !BackBufferKnown()) return false;
  MouseRecord frame;
  frame.pointerX = g.frameX;
  frame.pointerY = g.frameY;
  MapRecordPointer(frame, target, &out[0], &out[1]);
  out[2] = 1.0f;
  return true;
}

int32_t MapPointerToScreen(int mode, TouchReport* reports, int count, int32_t button) {
  // Scale 2 makes the target range 1920 by 1088.
  return PointerToTouchReports(mode, reports, count, PointerTarget{960.0f, 544.0f, 2.0f, button});
}

int32_t MapPointerToScreenEx(int mode, TouchReport* reports, int count, const PointerTarget& target) {
  return PointerToTouchReports(mode, reports, count, target);
}

namespace {
// Motion, pointer and press positions of one record, scaled, into every report.
void FillTouchReports(const MouseRecord& r, float sx, float sy, TouchReport* reports, int count) {
  for (int i = 0; i < count; ++i) {
    TouchWord* w = reports[i].w;
    w[3].f = static_cast<float>(r.motionX) * sx;
    w[4].f = static_cast<float>(r.motionY) * sy;
    w[6].f = static_cast<float>(r.pointerX) * sx;
    w[7].f = static_cast<float>(r.pointerY) * sy;
    w[9].f = static_cast<float>(r.pressX) * sx;
    w[10].f = static_cast<float>(r.pressY) * sy;
  }
}
}  // namespace

int32_t PointerToTouchReports(int mode, TouchReport* reports, int count, const PointerTarget& target) {
  if (mode < 0 || mode > 3 || count <= 0 || !reports || !BackBufferKnown()) return 0;
  const int n = target.button == 2 ? 1 : 0;
  // Modes 0 and 3 report only a release. They test the raw state, so a release that ends a drag
  // counts here too, unlike in MouseLeftState. Word 6 then holds the integer 2, where modes 1 and
  // 2 put the pointer's x as a float.
  if (mode == 0 || mode == 3) {
    const int32_t raw = n == 1 ? g.right.state : g.left.state;
    if (g.off || raw != kMouseReleased) return 0;
    float x = 0.0f, y = 0.0f;
    MapRecordPointer(g.records[n], target, &x, &y);
    for (int i = 0; i < count; ++i) {
      reports[i].w[3].f = x;
      reports[i].w[4].f = y;
      reports[i].w[6].i = 2;
    }
    return count;
  }
  MouseRecord r;
  if (!GetMouseRecordGated(&r, n)) return 0;
  const PointerView view = CurrentPointerView();
  // A plain ratio without the bar correction: width 960 at scale 2 on a 1920-wide back buffer
  // gives a factor of 1.
  const float sx = target.scale * target.width / static_cast<float>(view.backBufferWidth);
  const float sy = target.scale * target.height / static_cast<float>(view.backBufferHeight);
  FillTouchReports(r, sx, sy, reports, count);
  return count;
}

int32_t PointerToTouchReportsRaw(int mode, TouchReport* reports, int count, int32_t button) {
  if (mode < 0 || mode > 3 || count <= 0 || !BackBufferKnown()) return 0;
  // These modes only answer whether the left button was released and write nothing, so reports may
  // be null here.
  if (mode == 0 || mode == 3) return (!g.off && g.left.state == kMouseReleased) ? count : 0;
  if (!reports) return 0;
  MouseRecord r;
  if (!GetMouseRecordGated(&r, button == 2 ? 1 : 0)) return 0;
  const PointerView view = CurrentPointerView();
  // Positions become fractions of the back buffer, and motion is scaled the same way.
  const float sx = 1.0f / static_cast<float>(view.backBufferWidth);
  const float sy = 1.0f / static_cast<float>(view.backBufferHeight);
  FillTouchReports(r, sx, sy, reports, count);
  return count;
}
