/*
 * Marks a gallery entry as seen and stays busy until the save that this may cause is over. Start
 * opens a system-save watch, makes the change and lets the watch compare. Nothing calls back at
 * the end, so Poll must be called repeatedly to clear the busy state.
 */
#include "sysmenu/system_wait_handle.h"

#include "core/timer.h"
#include "flow/save_requests.h"
#include "gamedata/system_record.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/layout_widget.h"

void SystemWaitHandle::Reset() {
  target_ = nullptr;
  index_ = 0;
  busy_ = false;
}

void SystemWaitHandle::Start(int32_t entry) {
  if (busy_) return;
  index_ = entry;
  SetNowLoadingKind(0, 0);
  busy_ = true;
  // The mark changes the gallery part unless the entry was seen before; only
  // a change starts the save.
  SysSaveWatchBegin(kSysSaveGallery);
  // The change must fall between the watch's begin and its check, or no difference would be found.
  OpenGalleryEntry(entry);
  SysSaveWatchCheck();
}

void SystemWaitHandle::Poll() {
  if (IsIdle()) return;
  if (!IsSysSaveWatchIdle()) return;
  busy_ = false;
  target_ = nullptr;
}

void SystemWaitHandle::UpdateTarget() {
  if (target_) target_->Update(GetFrameStep());
}

void SystemWaitHandle::UpdateGlobalTarget() { GetSystemWaitHandle()->UpdateTarget(); }

SystemWaitHandle* GetSystemWaitHandle() {
  static SystemWaitHandle handle;
  return &handle;
}
