/*
 * Registers a software controller with SDL, feeds it button and axis values, and removes it again.
 * Attach claims the game controller subsystem, creates and opens the device, then sends a rest
 * state through Set; Detach undoes those steps, and the destructor calls it. The open handle marks
 * the attached state, while the instance id finds the device again for removal.
 */
#include "platform/input/virtual_pad.h"
#include "platform/input/pad_buttons.h"

#include <SDL.h>

#include <algorithm>

#include "base/log.h"

namespace {

constexpr const char* kTag = "input";

// Device indexes shift as pads come and go, but an instance id stays with its device, so Detach
// looks the index up anew. Gives -1 when the device is no longer listed.
int DeviceIndexOfInstance(int instanceId) {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == instanceId) return i;
  return -1;
}

}  // namespace

VirtualPad::~VirtualPad() { Detach(); }

bool VirtualPad::Attach() {
  if (joystick_) return true;
  // SDL counts subsystem starts, so the failure paths below and Detach each pair this with one
  // quit.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    LOG_ERROR(kTag, "virtual pad: game controller service unavailable: %s", SDL_GetError());
    return false;
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Virtual pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    LOG_ERROR(kTag, "virtual pad could not be attached: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return false;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    LOG_ERROR(kTag, "virtual pad could not be opened: %s", SDL_GetError());
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return false;
  }
  joystick_ = joystick;
  instanceId_ = SDL_JoystickInstanceID(joystick);
  // A virtual trigger rests at the bottom of its range; the pad's rest is 0.
  Set(PadDeviceState{});
  return true;
}

void VirtualPad::Detach() {
  if (!joystick_) return;
  SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  joystick_ = nullptr;
  const int index = DeviceIndexOfInstance(instanceId_);
  if (index >= 0) SDL_JoystickDetachVirtual(index);
  instanceId_ = -1;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool VirtualPad::Set(const PadDeviceState& s) {
  auto* joystick = static_cast<SDL_Joystick*>(joystick_);
  if (!joystick) return false;
  bool ok = true;
  // Results are gathered with &=, which does not short-circuit, so one failed control does not
  // keep the others from being set.
  for (const auto& b : kPadButtonBits)
    ok &= SDL_JoystickSetVirtualButton(joystick, b.button, (s.buttons & b.bit) ? 1 : 0) == 0;
  // Triggers: 0..255 onto the axis range, whose bottom is the trigger's rest.
  auto trigger = [](uint8_t v) { return static_cast<Sint16>(-32768 + (v * 65535) / 255); };
  // SDL's Y axes grow downwards, so the sign is turned. Negating -32768 gives 32768, which 16 bits
  // cannot hold, hence the clamp to 32767.
  auto flip = [](int16_t v) { return static_cast<Sint16>(std::clamp(-static_cast<int>(v), -32768, 32767)); };
  // Trigger 0 gives -32768, 128 gives 128 and 255 gives 32767.
  ok &= SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(s.leftTrigger)) == 0;
  ok &= SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, trigger(s.rightTrigger)) == 0;
  ok &= SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, s.thumbLX) == 0;
  ok &= SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, flip(s.thumbLY)) == 0;
  ok &= SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, s.thumbRX) == 0;
  ok &= SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, flip(s.thumbRY)) == 0;
  if (!ok) LOG_WARN(kTag, "virtual pad: %s", SDL_GetError());
  return ok;
}
