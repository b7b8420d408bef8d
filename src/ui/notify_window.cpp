/*
 * Runs one shared message box as a state machine from idle through set-up, opening, open and
 * closing back to idle. Open picks the layout window for the kind; each NotifyWinTick then
 * advances TickNotice or TickButtons and lets StepWindow move the parts, and NotifyWinDraw paints
 * the box unless it is idle. For the kinds with buttons, an inner input step runs while the box is
 * open and starts the closing motions itself. Public functions that touch the shared state hold
 * g_mutex, and the helpers expect it held already because it is not recursive.
 */
#include "ui/notify_window.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "core/timer.h"
#include "graphics/bitmap_font.h"
#include "graphics/screen_quad.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "ui/general_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

// The order counts: NotifyWinResetForTest uses "greater than kSetUp" to tell that set-up has run,
// and NotifyWinGetView hands the numbers out.
enum State : int { kIdle = 0, kSetUp = 1, kOpening = 2, kOpen = 3, kClosing = 4 };
enum InputStep : int { kStepNone, kStepChoosing, kStepOneButton, kStepWaiting };

// Motions of the frame (model 0) and of the buttons (models 1 and 2).
enum Motion : int {
  kMotOpen = 0,
  kMotLoop = 1,
  kMotClose = 2,
  kMotButtonAppear = 3,
  kMotButtonOff = 4,
  kMotButtonOn = 5,
  kMotButtonLeave = 6,
  kMotButtonClose = 7,
};

constexpr int kRectScreen = 16;
const char* const kYesNoRects[2] = {"sel2_no", "sel2_yes"};
const char* const kOkRect[1] = {"sel_ok"};
constexpr float kLineGrowth = 12.0f;
constexpr float kTextScale = 0.87f;
constexpr float kTextFitWidth = 540.0f;
constexpr std::uint32_t kTextAlign = 0x8000000Au;

GeneralUI<1, 3> g_windowA;
GeneralUI<3, 8> g_windowC;

struct NotifyState {
  // Only reported to callers; neither Open nor the tick looks at it.
  bool loaded = false;
  int state = kIdle;
  int kind = kNotifyNotice;
  // Aims at one of the two static windows and is not null, which is why StepWindow dereferences it
  // without a test.
  GeneralUIBase* window = &g_windowA;
  // Longer texts are cut to 511 bytes plus the terminator, possibly in the middle of a two-byte
  // character.
  char text[512] = {};
  char lastShown[512] = {};
  int lines = 1;
  float alpha = 0.0f;
  // Added to alpha once per tick whatever the frame time, so a fade takes about ten ticks; a
  // closing notice flips the sign.
  float fadeStep = 0.1f;
  int defaultButton = 1;
  int answer = -1;
  // A request that stays set until the window has closed, so one that arrives during the opening
  // is acted on once the window is open.
  bool dismiss = false;
  int inputStep = kStepNone;
};

std::mutex g_mutex;
NotifyState g_s;
ButtonMask (*g_padTrigger)() = nullptr;

ButtonMask PadTrigger() { return g_padTrigger ? g_padTrigger() : 0; }

void HideAll() {
  for (int i = 0; i < g_windowA.ModelCount(); ++i) g_windowA.SetVisible(i, false);
  for (int i = 0; i < g_windowC.ModelCount(); ++i) g_windowC.SetVisible(i, false);
}

void SetText(const char* text) { std::snprintf(g_s.text, sizeof g_s.text, "%s", text ? text : ""); }

void Open(int kind) {
  if (g_s.state != kIdle) return;
  // The kind is tested before anything changes, so a refused one leaves the window idle and a
  // polling caller is not stuck.
  if (kind != kNotifyNotice && kind != kNotifyYesNo && kind != kNotifyMessage) {
    LOG_WARN("notify", "window kind %d does not exist", kind);
    return;
  }
  g_s.kind = kind;
  g_s.window = kind == kNotifyNotice ? static_cast<GeneralUIBase*>(&g_windowA) : &g_windowC;
  // The state leaves kIdle here and not in the next tick; otherwise a caller polling right after
  // opening would take the window for finished.
  g_s.state = kSetUp;
  g_s.answer = -1;
  g_s.alpha = 0.0f;
  g_s.fadeStep = 0.1f;
  // Kept apart from the live text, which NotifyWinSetText may replace while the window is up.
  std::memcpy(g_s.lastShown, g_s.text, sizeof g_s.lastShown);
  LOG_INFO("notify", "window %d: %s", kind, g_s.text);
  g_s.window->PlayMotion(0, kMotOpen, false, true);
  HideAll();
  if (kind == kNotifyNotice)
    PlaySystemSe23();
  else
    PlaySystemSe21();
}

// Button 0 (no) is model 1 and button 1 (yes) is model 2; one gets the "on" motion and the other
// the "off" motion.
void SelectButton(int b) {
  g_windowC.PlayMotion(1, b == 0 ? kMotButtonOn : kMotButtonOff, true, false);
  g_windowC.PlayMotion(2, b == 1 ? kMotButtonOn : kMotButtonOff, true, false);
}

// Set-up shared by the two kinds with buttons.
void SetUpButtons() {
  for (int i = 0; i < g_windowC.ModelCount(); ++i) g_windowC.SetVisible(i, true);
  // CloseButtons swaps these textures back. The two calls must stay paired, or the next window
  // would start with them exchanged.
  g_windowC.SwapTextures(2, 0, 3);
  g_windowC.PlayMotion(0, kMotOpen, false, false);
  g_windowC.PlayMotion(1, kMotButtonAppear, false, true);
  g_windowC.PlayMotion(2, kMotButtonAppear, false, true);
  g_s.state = kOpening;
  g_s.lines = CountNotifyLines(g_s.text);
}

void CloseButtons() {
  for (int i = 0; i < g_windowC.ModelCount(); ++i) g_windowC.SetVisible(i, false);
  g_s.state = kIdle;
  g_windowC.SwapTextures(2, 3, 0);
  // TickButtons chooses an input step only when it finds kStepNone, so without this reset the next
  // window would resume in kStepWaiting.
  g_s.inputStep = kStepNone;
  g_s.dismiss = false;
  g_s.defaultButton = 1;
}

void Decide() {
  // The button that was not chosen leaves: answer 0 is model 1, so model 2 plays the motion.
  // StepWaiting watches the same model through the same expression.
  g_windowC.PlayMotion(g_s.answer == 0 ? 2 : 1, kMotButtonLeave, false, false);
  g_s.inputStep = kStepWaiting;
  if (g_s.answer == 0) {
    PlaySeDecide();
    PlayRandomSystemVoice(1);
  } else {
    PlaySeScreenChange();
    PlayRandomSystemVoice(0);
  }
}

void StepChoosing() {
  ButtonMask pressed = PadTrigger();
  // A dismiss acts as Circle and so ends in "no". If pointer movement takes precedence this frame,
  // the flag is still set on the next.
  if (g_s.dismiss) pressed |= kButtonCircle;
  MenuRectTable* rects = GetNamedRectTable();
  const int click = rects->HitOnClick(kRectScreen, kYesNoRects, 2);
  const int move = rects->HitOnMove(kRectScreen, kYesNoRects, 2);
  // A click decides only on the button the cursor is already on. Anywhere else it falls through to
  // the move test, which may bring the cursor there first.
  if ((click == 0 || click == 1) && click == g_s.answer) {
    Decide();
  } else if (move == 0 || move == 1) {
    if (move != g_s.answer) {
      g_s.answer = move;
      SelectButton(move);
      PlaySeCursor();
    }
  } else if (pressed) {
    if (pressed & (kButtonLeft | kButtonRight)) {
      // With two buttons, left and right both simply flip the choice.
      g_s.answer = g_s.answer == 0 ? 1 : 0;
      SelectButton(g_s.answer);
      PlaySeCursor();
    } else if (pressed & (kButtonCross | kButtonCircle)) {
      if (pressed & kButtonCircle) {
        // Circle puts the cursor on "no" before deciding, while Cross keeps the current choice.
        // The "yes" button needs no "off" motion, since Decide sends it away.
        g_s.answer = 0;
        g_windowC.PlayMotion(1, kMotButtonOn, true, false);
      }
      Decide();
    }
  }
}

void StepOneButton() {
  ButtonMask pressed = PadTrigger();
  if (g_s.dismiss) pressed |= kButtonCross | kButtonCircle;
  if (GetNamedRectTable()->HitOnClick(kRectScreen, kOkRect, 1) == 0) pressed |= kButtonCross;
  if (!(pressed & (kButtonCross | kButtonCircle))) return;
  g_windowC.PlayMotion(1, kMotButtonLeave, false, false);
  // A working value that makes StepWaiting watch model 1, the only button shown; TickButtons puts
  // -1 back when the window has closed.
  g_s.answer = 1;
  g_s.inputStep = kStepWaiting;
  PlaySeScreenChange();
  PlayRandomSystemVoice(0);
}

void StepWaiting() {
  // The frame starts to close only after the button's leave motion has ended. Setting kClosing
  // then stops the input steps, which run only in kOpen.
  if (!g_windowC.IsMotionEnd(g_s.answer == 0 ? 2 : 1)) return;
  g_windowC.PlayMotion(0, kMotClose, false, false);
  g_windowC.PlayMotion(1, kMotButtonClose, false, false);
  g_windowC.PlayMotion(2, kMotButtonClose, false, false);
  g_s.state = kClosing;
}

void RunInputStep() {
  switch (g_s.inputStep) {
    case kStepChoosing: StepChoosing(); break;
    case kStepOneButton: StepOneButton(); break;
    case kStepWaiting: StepWaiting(); break;
    default: break;
  }
}

void TickNotice() {
  switch (g_s.state) {
    case kSetUp:
      g_s.alpha = 0.0f;
      g_s.fadeStep = 0.1f;
      g_s.lines = CountNotifyLines(g_s.text);
      g_windowA.SetVisible(0, true);
      g_s.state = kOpening;
      break;
    case kOpening:
      if (g_windowA.IsMotionEnd(0)) {
        g_windowA.PlayMotion(0, kMotLoop, true, false);
        g_s.state = kOpen;
      }
      break;
    case kOpen:
      // Read only in this state, so a notice dismissed early still finishes its opening motion.
      if (g_s.dismiss) {
        g_windowA.PlayMotion(0, kMotClose, false, false);
        g_s.state = kClosing;
        g_s.fadeStep = -g_s.fadeStep;
        PlaySystemSe22();
      }
      break;
    case kClosing:
      if (g_windowA.IsMotionEnd(0)) {
        g_windowA.SetVisible(0, false);
        g_s.state = kIdle;
        g_s.dismiss = false;
      }
      break;
    default: break;
  }
}

void TickButtons() {
  switch (g_s.state) {
    case kSetUp:
      SetUpButtons();
      if (g_s.kind == kNotifyMessage) {
        // Has to follow SetUpButtons, which makes every model visible. The single button is
        // attached once here, while a question's two are attached on each step in StepWindow.
        g_windowC.SetVisible(2, false);
        g_windowC.AttachToPart(0, "j_cur_01", 1);
      }
      break;
    case kOpening:
      if (g_windowC.IsMotionEnd(0)) {
        g_windowC.PlayMotion(0, kMotLoop, true, false);
        if (g_s.kind == kNotifyYesNo) SelectButton(g_s.defaultButton);
        g_s.state = kOpen;
      }
      break;
    case kOpen:
      // True once per window: the cursor starts on the default button, and the chosen step already
      // runs in this same tick.
      if (g_s.inputStep == kStepNone) {
        if (g_s.kind == kNotifyYesNo) {
          g_s.answer = g_s.defaultButton;
          g_s.inputStep = kStepChoosing;
        } else {
          g_s.inputStep = kStepOneButton;
        }
      }
      RunInputStep();
      break;
    case kClosing:
      if (g_windowC.IsMotionEnd(0)) {
        CloseButtons();
        // A question keeps its answer for the caller to read after closing; a message only used it
        // to pick a model.
        if (g_s.kind == kNotifyMessage) g_s.answer = -1;
      }
      break;
    default: break;
  }
}

void StepWindow() {
  GeneralUIBase& w = *g_s.window;
  w.Update(GetFrameStep() * 0.5f);
  // One line gives 0 and three lines give 24, so the upper part moves by +24 and the lower by -24.
  const float grow = kLineGrowth * static_cast<float>(g_s.lines - 1);
  w.MovePart(0, "j_up", 0.0f, grow, 0.0f);
  w.MovePart(0, "j_down", 0.0f, -grow, 0.0f);
  g_s.alpha += g_s.fadeStep;
  if (g_s.alpha < 0.0f) g_s.alpha = 0.0f;
  if (g_s.alpha > 1.0f) g_s.alpha = 1.0f;
  if (g_s.kind == kNotifyNotice) {
    w.MovePart(0, "j_main", 0.0f, grow, 0.0f);
    w.MovePart(0, "font_00", 0.0f, grow, 0.0f);
  } else if (g_s.kind == kNotifyYesNo) {
    w.AttachToPart(0, "j_cur_00", 1);
    w.AttachToPart(0, "j_cur_02", 2);
  }
}

// The text shows only while the frame loops: not while it opens or closes.
void DrawText(GeneralUIBase& w, float scaleX) {
  if (w.GetCurrentMotion(0) != kMotLoop) return;
  BeginFontText(0);
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Vec4 pixel(0, 0, 0, 0);
  if (!ProjectToScreen(pixel, w.GetPartPosition(0, "font_01", true), view, proj)) return;
  DrawUiText(g_s.text, pixel.x, pixel.y, 1.0f, 1.0f, 1.0f, g_s.alpha, scaleX, kTextScale, kTextAlign, 0.0f,
             kKeepSpacing, kKeepSpacing);
}

void DrawButtons() {
  Set2DQuadRenderState();
  g_windowC.Draw();
  // Only the horizontal scale goes through the width fit; the height stays at kTextScale.
  DrawText(g_windowC, kTextScale * FitTextScale(g_s.text, kTextScale, kTextFitWidth));
}

}  // namespace

// Breaks are counted, not lines: a text with none and a text with one both give 1, and two breaks
// give 2.
int CountNotifyLines(const char* text) {
  int lines = 0;
  if (text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
      const unsigned char c = *p;
      // The second byte of a Shift-JIS pair can be 0x5C, the backslash. Without this skip, 0x83
      // 0x5C followed by "n" would count as a line break.
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        // A lead byte right before the terminator advances by one only, so the loop still sees the
        // end of the text.
        p += p[1] ? 2 : 1;
        continue;
      }
      if (c == 0x0A) {
        ++lines;
      } else if (c == '\\' && p[1] == 'n') {
        ++lines;
        ++p;
      }
      ++p;
    }
  }
  return lines < 1 ? 1 : lines;
}

void NotifyWinLoad(const CatSlot* cat) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_windowA.Load(cat, "NOTIFY_WIN_A", true);
  g_windowC.Load(cat, "NOTIFY_WIN_C", true);
  HideAll();
  g_s.loaded = true;
}

void NotifyWinRelease() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_windowA.Release();
  g_windowC.Release();
  g_s.loaded = false;
}

bool NotifyWinIsLoaded() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_s.loaded;
}

void NotifyWinSetText(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  SetText(text);
}

// Holds for one window with buttons: CloseButtons sets the default back to yes.
void NotifyWinSetDefault(bool yes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_s.defaultButton = yes ? 1 : 0;
}

void NotifyWinOpen(int kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Open(kind);
}

bool NotifyWinIsIdle() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_s.state == kIdle;
}

int NotifyWinGetAnswer() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_s.answer;
}

void NotifyWinDismiss() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Ignored while idle, so that a late request cannot close the next window as soon as it opens.
  if (g_s.state != kIdle) g_s.dismiss = true;
}

void NotifyWinAskNo(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  SetText(text);
  g_s.defaultButton = 0;
  Open(kNotifyYesNo);
}

// The pointer outlives the lock and aims at the shared buffer, which the next window opened
// overwrites.
const char* NotifyWinLastText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_s.lastShown;
}

void NotifyWinTick() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_s.kind == kNotifyNotice)
    TickNotice();
  else
    TickButtons();
  // Tested after the tick, so a window that has just closed is not stepped again.
  if (g_s.state != kIdle) StepWindow();
}

void NotifyWinDraw() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_s.state == kIdle) return;
  switch (g_s.kind) {
    case kNotifyNotice:
      g_windowA.Draw();
      DrawText(g_windowA, kTextScale);
      break;
    case kNotifyYesNo: DrawButtons(); break;
    case kNotifyMessage:
      // The swap lasts for this draw only, and the same call afterwards undoes it; with just one
      // of them the button's textures would alternate from frame to frame.
      g_windowC.SwapTextures(1, 0, 4);
      DrawButtons();
      g_windowC.SwapTextures(1, 0, 4);
      break;
    default: break;
  }
}

// The function is called from the tick with g_mutex held, so it must not call back into functions
// here that lock it, or it would deadlock.
void SetNotifyWinPadSource(ButtonMask (*trigger)()) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_padTrigger = trigger;
}

NotifyWinView NotifyWinGetView() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_s.state, g_s.kind, g_s.lines, g_s.alpha, g_s.defaultButton};
}

void NotifyWinResetForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const bool loaded = g_s.loaded;
  // The textures are swapped only between SetUpButtons and CloseButtons, so they are put back only
  // in those states, and before the state is overwritten.
  if (g_s.state > kSetUp && g_s.kind != kNotifyNotice) g_windowC.SwapTextures(2, 3, 0);
  g_s = NotifyState{};
  g_s.loaded = loaded;
  HideAll();
}
