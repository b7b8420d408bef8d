/*
 * Shows the add-on check text while AddOnMount runs as a child task, then each unseen notice in
 * turn. The task's work value is the step, and each update does at most one of them. g_notice
 * outlives the task: ranOnce lets a later start finish at once, and done is what the overlay asks
 * for through IsAddOnNoticeDone. The save machines are stepped from here as well.
 */
#include "flow/addon_notice.h"

#include "core/task.h"
#include "flow/addon_mount.h"
#include "flow/save_requests.h"
#include "gamedata/text_tables.h"
#include "ui/notify_window.h"

namespace {

struct NoticeState {
  bool ranOnce = false;
  bool done = false;
  bool announce = false;
};
NoticeState g_notice;

enum NoticeStep : int32_t {
  kOpenCheck = 0,
  kWaitMount = 2,
  kDismissCheck = 3,
  kWaitClosed = 4,
  kNextItem = 5,
  kWaitItem = 6,
  kFinish = 7,
};

void ShowText(const char* key, const char* text, int kind) {
  const char* t = text ? text : GetMenuText(key, 0);
  NotifyWinSetText(t ? t : "");
  NotifyWinOpen(kind);
}

}  // namespace

int32_t AddOnNoticeMain(CTask* task) {
  // kFinish only sets ranOnce, so done is set and the task killed on the update after it.
  if (g_notice.ranOnce) {
    g_notice.done = true;
    task->Kill();
    return 0;
  }
  switch (task->GetWork()) {
    case kOpenCheck:
    case 1:
      // A message still up (the system file could not be read) waits for
      // the player's answer; the check would put its own text over it.
      if (!NotifyWinIsIdle()) break;
      ShowText("DLC_CHECK", nullptr, kNotifyNotice);
      CreateChildTask(task, AddOnMount, nullptr, nullptr);
      task->SetWork(kWaitMount);
      break;
    case kWaitMount:
      // AddOnMount signals its parent when it finishes; until then the check text stays up. The
      // signal is cleared once it is taken.
      if (task->GetChildSignal() == 0) break;
      task->ClearChildSignal();
      task->SetWork(kDismissCheck);
      break;
    case kDismissCheck:
      NotifyWinDismiss();
      task->SetWork(kWaitClosed);
      break;
    case kWaitClosed:
      if (!NotifyWinIsIdle()) break;
      task->SetWork(g_notice.announce ? kNextItem : kFinish);
      break;
    case kNextItem: {
      const char* text = NextUnseenAddOnNotice();
      if (!text) {
        task->SetWork(kFinish);
        break;
      }
      ShowText(nullptr, text, kNotifyMessage);
      task->SetWork(kWaitItem);
      break;
    }
    // Returns to kNextItem once the player has closed the text, so two notices never share the
    // window.
    case kWaitItem:
      if (NotifyWinIsIdle()) task->SetWork(kNextItem);
      break;
    default: g_notice.ranOnce = true; break;
  }
  return 0;
}

void StartAddOnNotice(CTask* parent) {
  if (g_notice.ranOnce) {
    g_notice.done = true;
    return;
  }
  CreateChildTask(parent, AddOnNoticeMain, nullptr, nullptr);
  g_notice.done = false;
  g_notice.announce = true;
}

bool IsAddOnNoticeDone() { return g_notice.done; }

void AddOnStateReset() {
  g_notice = NoticeState{};
  ResetSaveRequests();
}

void AddOnStateRelease() {
  ClearSaveRequests();
  g_notice = NoticeState{};
}

void AddOnNoticeUpdate() { StepSaveMachines(); }

// The notice draws through the notify window; nothing of its own.
void AddOnNoticeDraw() {}
