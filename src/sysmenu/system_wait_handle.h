#pragma once
// Marks a gallery entry seen and has the gallery part of the system record
// saved; the screens that poll the handle hold their input until that save is
// over. One program-wide instance.
#include <cstdint>

class C2DModelkeeper;

class SystemWaitHandle {
 public:
  void Reset();
  // Ignored while busy (also for another entry).
  void Start(int32_t entry);
  bool IsIdle() const { return target_ == nullptr && !busy_; }
  // Once the system-save watch is idle again, the handle is idle.
  void Poll();
  void UpdateTarget();
  static void UpdateGlobalTarget();

  int32_t GetIndex() const { return index_; }
  bool IsBusy() const { return busy_; }

 private:
  C2DModelkeeper* target_ = nullptr;
  int32_t index_ = 0;
  bool busy_ = false;
};

SystemWaitHandle* GetSystemWaitHandle();
