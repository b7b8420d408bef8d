/*
 * Shows a small modal window with one edit field and two buttons, and runs its own event loop
 * until the caller's procedure ends it. Input is turned into commands that go through Send to that
 * procedure, which answers by changing the Dialog object it receives. The loop redraws the whole
 * window from that state on each turn. Events for the main window are either dropped or handed to
 * the main window's dispatcher, and g_dialog_id tells the two windows apart.
 */
#include "platform/window/text_input_dialog.h"

#include <SDL.h>

#include <cstdint>

#include "base/log.h"
#include "platform/window/sdl_window.h"

namespace {

constexpr int kWidth = 330;
constexpr int kHeight = 150;
constexpr SDL_Rect kEditRect{20, 34, 290, 30};
constexpr SDL_Rect kOkRect{60, 96, 90, 32};
constexpr SDL_Rect kCancelRect{180, 96, 90, 32};
// A 5 x 7 glyph becomes 10 x 14 pixels in a cell 12 pixels wide, which leaves a gap of 2. Drawing,
// centring, the caret and mouse hits all use this same cell width.
constexpr int kGlyphScale = 2;

DialogIdleHook g_idle_hook = nullptr;
void* g_idle_user = nullptr;
std::uint32_t g_dialog_id = 0;

// 5 x 7 glyphs for the few characters the dialog draws.
struct Glyph {
  char c;
  std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'*', {0x00, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x00}},
};

// A character without a glyph draws nothing but still takes up its 12 pixel cell. In each row, bit
// 0x10 is the leftmost pixel.
void DrawText(SDL_Renderer* r, int x, int y, const char* text) {
  for (const char* p = text; *p; ++p, x += 6 * kGlyphScale) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != *p) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g.rows[row] & (0x10 >> col)) {
            SDL_Rect px{x + col * kGlyphScale, y + row * kGlyphScale, kGlyphScale, kGlyphScale};
            SDL_RenderFillRect(r, &px);
          }
    }
  }
}

// Leaves out the gap after the last glyph: "OK" is 2 * 12 - 2 = 22 pixels, so it starts 34 pixels
// into a 90 pixel button.
int TextWidth(const char* text) { return static_cast<int>(SDL_strlen(text)) * 6 * kGlyphScale - kGlyphScale; }

// The right and bottom edges are outside: a rectangle at x 60 with width 90 covers 60 to 149.
bool Inside(const SDL_Rect& rc, int x, int y) { return x >= rc.x && y >= rc.y && x < rc.x + rc.w && y < rc.y + rc.h; }

class Dialog final : public DialogHost {
 public:
  EditControl& Edit() override { return edit_; }
  void PostClose() override { close_posted_ = true; }
  // Only records the result; the window stays up until the procedure has returned and the loop
  // tests ended_.
  void EndDialog(int result) override {
    ended_ = true;
    result_ = result;
  }

  EditControl edit_;
  bool close_posted_ = false;
  bool ended_ = false;
  int result_ = 0;
};

// Runs one command, then any close it posted.
void Send(Dialog& d, DialogProc proc, DialogCommand command) {
  proc(d, command);
  // A posted close runs after the procedure has returned, not nested inside it. The flag is
  // cleared first so that Close can post another one, and a close still waiting when the dialog
  // ends is dropped.
  while (d.close_posted_ && !d.ended_) {
    d.close_posted_ = false;
    proc(d, DialogCommand::Close);
  }
}

void DrawButton(SDL_Renderer* r, const SDL_Rect& rc, const char* label, bool is_default) {
  SDL_SetRenderDrawColor(r, 225, 225, 225, 255);
  SDL_RenderFillRect(r, &rc);
  SDL_SetRenderDrawColor(r, is_default ? 0 : 110, is_default ? 90 : 110, is_default ? 200 : 110, 255);
  SDL_RenderDrawRect(r, &rc);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  DrawText(r, rc.x + (rc.w - TextWidth(label)) / 2, rc.y + (rc.h - 7 * kGlyphScale) / 2, label);
}

void Draw(SDL_Renderer* r, const EditControl& edit) {
  SDL_SetRenderDrawColor(r, 240, 240, 240, 255);
  SDL_RenderClear(r);
  SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  SDL_RenderFillRect(r, &kEditRect);
  SDL_SetRenderDrawColor(r, 120, 120, 120, 255);
  SDL_RenderDrawRect(r, &kEditRect);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  const int tx = kEditRect.x + 6, ty = kEditRect.y + (kEditRect.h - 7 * kGlyphScale) / 2;
  // The field only ever holds what the procedure put there ("*" per character).
  DrawText(r, tx, ty, edit.Text().c_str());
  // The caret stands in the gap before its character: at position 3 it is at 26 + 36 - 2 = 60,
  // between pixels 59 and 62.
  SDL_Rect caret{tx + edit.Caret() * 6 * kGlyphScale - 2, kEditRect.y + 5, 1, kEditRect.h - 10};
  SDL_RenderFillRect(r, &caret);
  DrawButton(r, kOkRect, "OK", true);
  DrawButton(r, kCancelRect, "CANCEL", false);
  SDL_RenderPresent(r);
}

void HandleKey(Dialog& d, DialogProc proc, SDL_Keycode key) {
  EditControl& edit = d.edit_;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: Send(d, proc, DialogCommand::Ok); break;
    case SDLK_ESCAPE: Send(d, proc, DialogCommand::Cancel); break;
    case SDLK_BACKSPACE:
      // The procedure hears of an edit only when the control reports one; caret moves send no
      // command.
      if (edit.Backspace()) Send(d, proc, DialogCommand::EditChanged);
      break;
    case SDLK_DELETE:
      if (edit.Delete()) Send(d, proc, DialogCommand::EditChanged);
      break;
    case SDLK_LEFT: edit.MoveCaret(-1); break;
    case SDLK_RIGHT: edit.MoveCaret(1); break;
    case SDLK_HOME: edit.Home(); break;
    case SDLK_END: edit.End(); break;
    default: break;
  }
}

}  // namespace

std::uint32_t PlatformDialogWindowId() { return g_dialog_id; }
bool PlatformDialogIsOpen() { return g_dialog_id != 0; }

void PlatformSetDialogIdleHook(DialogIdleHook hook, void* user) {
  g_idle_hook = hook;
  g_idle_user = user;
}

int PlatformRunTextInputDialog(const char* title, DialogProc proc, WindowMessageHook main_hook) {
  Dialog d;
  SDL_Window* owner = PlatformGetSdlWindow();
  SDL_Window* win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  SDL_Renderer* renderer = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!win || !renderer) {
    LOG_ERROR("dialog", "\"%s\" cannot be shown: %s", title, SDL_GetError());
    if (renderer) SDL_DestroyRenderer(renderer);
    if (win) SDL_DestroyWindow(win);
    // The procedure still gets its Init and an ending without a window, but its result is replaced
    // by -1.
    Send(d, proc, DialogCommand::Init);
    if (!d.ended_) Send(d, proc, DialogCommand::Cancel);
    return -1;
  }
  if (owner) SDL_SetWindowModalFor(win, owner);
  // Set before Init, so PlatformDialogIsOpen is already true when the procedure first runs. If
  // Init ends the dialog, the loop is never entered.
  g_dialog_id = SDL_GetWindowID(win);
  SDL_StartTextInput();
  Send(d, proc, DialogCommand::Init);
  while (!d.ended_) {
    if (g_idle_hook) g_idle_hook(g_idle_user);
    Draw(renderer, d.edit_);
    SDL_Event e;
    // Without events a turn takes about 16 ms, which keeps the idle hook and the drawing going.
    if (!SDL_WaitEventTimeout(&e, 16)) continue;
    switch (e.type) {
      case SDL_TEXTINPUT:
        if (e.text.windowID == g_dialog_id && d.edit_.Type(e.text.text)) Send(d, proc, DialogCommand::EditChanged);
        break;
      case SDL_KEYDOWN:
        if (e.key.windowID == g_dialog_id) HandleKey(d, proc, e.key.keysym.sym);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != g_dialog_id || e.button.button != SDL_BUTTON_LEFT) break;
        // A click in the field goes to the nearest gap between characters, as half a cell is added
        // before dividing: x = 31 gives 11 / 12 = 0, x = 33 gives 13 / 12 = 1.
        if (Inside(kOkRect, e.button.x, e.button.y))
          Send(d, proc, DialogCommand::Ok);
        else if (Inside(kCancelRect, e.button.x, e.button.y))
          Send(d, proc, DialogCommand::Cancel);
        else if (Inside(kEditRect, e.button.x, e.button.y))
          d.edit_.SetCaret((e.button.x - kEditRect.x - 6 + 6) / (6 * kGlyphScale));
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == g_dialog_id) {
          // Closing a dialog from its frame is its cancel button.
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) Send(d, proc, DialogCommand::Cancel);
        } else {
          PlatformDispatchForeignEvent(&e, main_hook);
        }
        break;
      // Neither kind of quit ends this loop: SDL_QUIT becomes a Destroy message for the main
      // window, and the quit message is kept for the main pump.
      default:
        // The owner is disabled while the dialog is open: it gets no input,
        // only its window events, the session end and the quit message.
        if (e.type == SDL_QUIT || e.type == PlatformQuitEventType()) PlatformDispatchForeignEvent(&e, main_hook);
        break;
    }
  }
  g_dialog_id = 0;
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(win);
  return d.result_;
}
