// The input backend over SDL: the keyboard and mouse state are polled, the
// first game controller is read through the game controller API. Wheel motion
// and controller arrival/removal come from an event watch of our own, so the
// input layer does not depend on who pumps SDL's event queue.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/log.h"
#include "platform/input/input_device.h"
#include "platform/input/pad_buttons.h"
#include "platform/input/key_codes_sdl.h"

namespace {

constexpr const char* kTag = "input";

// The game window counts as foreground while it has the keyboard focus.
bool GameWindowInForeground() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetKeyboardFocus() != nullptr; }

int16_t ClampThumb(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

class SdlInputBackend final : public InputBackend {
 public:
  // --- keyboard -----------------------------------------------------------
  bool KeyboardOpen() override {
    keyboardOpen_ = true;
    return true;
  }
  void KeyboardClose() override { keyboardOpen_ = false; }
  bool KeyboardAcquire() override {
    // The keyboard state exists only with SDL's video subsystem.
    return keyboardOpen_ && SDL_WasInit(SDL_INIT_VIDEO) != 0;
  }
  void KeyboardUnacquire() override {}
  bool KeyboardRead(uint8_t state[256]) override {
    if (!keyboardOpen_ || SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (!keys) return false;
    std::memset(state, 0, 256);
    for (int sc = 0; sc < count; ++sc) {
      if (!keys[sc]) continue;
      const int code = KeyCodeForScancode(sc);
      if (code > 0) state[code] = 0x80;
    }
    return true;
  }

  // --- mouse --------------------------------------------------------------
  bool MouseOpen() override {
    if (!mouseOpen_) WatchEvents(true);
    mouseOpen_ = true;
    mouseAcquired_ = false;
    wheel_.store(0);
    return true;
  }
  void MouseClose() override {
    if (mouseOpen_) WatchEvents(false);
    mouseOpen_ = false;
    mouseAcquired_ = false;
  }
  DeviceResult MouseAcquire() override {
    if (!mouseOpen_) return DeviceResult::Failed;
    if (!GameWindowInForeground()) return DeviceResult::NotAcquired;
    if (!mouseAcquired_) {
      // Motion and wheel that happened while we did not own the mouse are dropped.
      SDL_GetRelativeMouseState(nullptr, nullptr);
      wheel_.store(0);
    }
    mouseAcquired_ = true;
    return DeviceResult::Ok;
  }
  void MouseUnacquire() override { mouseAcquired_ = false; }
  DeviceResult MouseRead(MouseDeviceState* out) override {
    *out = MouseDeviceState{};
    if (!mouseOpen_ || !mouseAcquired_) return DeviceResult::NotAcquired;
    if (!GameWindowInForeground()) {
      mouseAcquired_ = false;
      return DeviceResult::InputLost;
    }
    int dx = 0, dy = 0;
    const Uint32 mask = SDL_GetRelativeMouseState(&dx, &dy);
    out->x = dx;
    out->y = dy;
    out->z = wheel_.exchange(0);
    // Device button order: left, right, middle, then the extra buttons.
    static constexpr int kSdlButton[8] = {
        SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2, 6, 7, 8};
    for (int i = 0; i < 8; ++i) out->buttons[i] = (mask & SDL_BUTTON(kSdlButton[i])) ? 0x80 : 0;
    return DeviceResult::Ok;
  }

  // --- pads ---------------------------------------------------------------
  bool PadOpen() override {
    if (padOpen_) return true;
    // A pad is read whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // PadRead brings the pads up to date itself, right before it reads them;
    // the window's message pump would do it once more every frame, earlier
    // and for nothing (each update asks the device monitors for news).
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      LOG_ERROR(kTag, "game controller service unavailable: %s", SDL_GetError());
      return false;
    }
    WatchEvents(true);
    padOpen_ = true;
    padRescan_.store(true);
    return true;
  }
  void PadClose() override {
    if (!padOpen_) return;
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    WatchEvents(false);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padOpen_ = false;
  }
  bool PadRead(uint32_t user, PadDeviceState* out) override {
    *out = PadDeviceState{};
    if (!padOpen_ || user != 0) return false;
    SDL_GameControllerUpdate();
    if (controller_ && !SDL_GameControllerGetAttached(controller_)) {
      LOG_INFO(kTag, "game pad removed");
      SDL_GameControllerClose(controller_);
      controller_ = nullptr;
      padRescan_.store(true);
    }
    if (!controller_ && padRescan_.exchange(false)) OpenFirstController();
    if (!controller_) return false;

    PadDeviceState s;
    for (const auto& b : kPadButtonBits)
      if (SDL_GameControllerGetButton(controller_, b.button)) s.buttons |= b.bit;
    auto trigger = [&](SDL_GameControllerAxis axis) {
      const int v = std::clamp<int>(SDL_GameControllerGetAxis(controller_, axis), 0, 32767);
      return static_cast<uint8_t>((v * 255 + 16383) / 32767);
    };
    s.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    s.thumbLX = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
    s.thumbRX = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_RIGHTX);
    // SDL counts y downwards; the pad state counts it upwards.
    s.thumbLY = ClampThumb(-SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY));
    s.thumbRY = ClampThumb(-SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_RIGHTY));

    const bool changed = s.buttons != last_.buttons || s.leftTrigger != last_.leftTrigger ||
                         s.rightTrigger != last_.rightTrigger || s.thumbLX != last_.thumbLX ||
                         s.thumbLY != last_.thumbLY || s.thumbRX != last_.thumbRX || s.thumbRY != last_.thumbRY;
    s.packet = last_.packet + (changed ? 1 : 0);
    last_ = s;
    *out = s;
    return true;
  }

 private:
  void OpenFirstController() {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      if (!SDL_IsGameController(i)) continue;
      controller_ = SDL_GameControllerOpen(i);
      if (controller_) {
        const char* name = SDL_GameControllerName(controller_);
        LOG_INFO(kTag, "game pad connected: %s", name ? name : "(unnamed)");
        return;
      }
      LOG_WARN(kTag, "game pad %d could not be opened: %s", i, SDL_GetError());
    }
  }

  // The watch stays installed while the mouse or the pads use it.
  void WatchEvents(bool on) {
    if (on && watchUsers_++ == 0) SDL_AddEventWatch(&SdlInputBackend::EventWatch, this);
    if (!on && watchUsers_ > 0 && --watchUsers_ == 0) SDL_DelEventWatch(&SdlInputBackend::EventWatch, this);
  }

  // Runs wherever SDL queues an event (normally inside the shell's pump).
  static int SDLCALL EventWatch(void* user, SDL_Event* e) {
    auto* self = static_cast<SdlInputBackend*>(user);
    switch (e->type) {
      case SDL_MOUSEWHEEL: {
        int y = e->wheel.y;
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        self->wheel_.fetch_add(y * 120);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED: self->padRescan_.store(true); break;
      default: break;
    }
    return 1;
  }

  bool keyboardOpen_ = false;
  bool mouseOpen_ = false;
  bool mouseAcquired_ = false;
  bool padOpen_ = false;
  int watchUsers_ = 0;
  std::atomic<int32_t> wheel_{0};
  std::atomic<bool> padRescan_{false};
  SDL_GameController* controller_ = nullptr;
  PadDeviceState last_;
};

SdlInputBackend& SdlBackend() {
  static SdlInputBackend backend;
  return backend;
}

InputBackend* g_backend = nullptr;

}  // namespace

InputBackend& GetInputBackend() { return g_backend ? *g_backend : SdlBackend(); }

void SetInputBackend(InputBackend* backend) { g_backend = backend; }
