#pragma once
// A data root of UI archives for the tests: a directory name table listing
// the given entries and the archives themselves, read through the real load
// queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../asset/asset_test_util.h"
#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"

inline bool WaitLoaderIdle() {
  for (int i = 0; i < 20000 && !LoaderIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

// Counts the warnings and errors logged while it lives, keeping the last text.
class LogProbe {
 public:
  LogProbe() { LogSetHook(&Hook, this); }
  ~LogProbe() { LogSetHook(nullptr, nullptr); }
  int warnings() const { return warnings_; }
  int errors() const { return errors_; }
  const std::string& last() const { return last_; }

 private:
  static void Hook(LogLevel level, const char*, const char* message, void* user) {
    auto* self = static_cast<LogProbe*>(user);
    if (level == LogLevel::Warn) ++self->warnings_;
    if (level == LogLevel::Error) ++self->errors_;
    if (level == LogLevel::Warn || level == LogLevel::Error) self->last_ = message;
  }
  int warnings_ = 0, errors_ = 0;
  std::string last_;
};

// A scratch data root with the load thread running in it.
class UiDataRoot {
 public:
  UiDataRoot() {
    if (!getcwd(oldDir_, sizeof oldDir_) || chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "no scratch folder";
    StartLoadThread();
  }
  ~UiDataRoot() {
    StopLoadThread();
    if (chdir(oldDir_) != 0) ADD_FAILURE() << "cannot return to " << oldDir_;
  }
  // Adds an entry (group, key) for `path` under data/, written with `bytes`.
  void Add(const std::string& group, const std::string& key, const std::string& path, const Bytes& bytes) {
    Add(group, key, "", path, bytes);
  }
  // An entry of two sub-keys (group, key, key2).
  void Add(const std::string& group, const std::string& key, const std::string& key2, const std::string& path,
           const Bytes& bytes) {
    FnmEntryDesc e;
    e.subKey[0] = key;
    e.subKey[1] = key2;
    e.fileName = key2.empty() ? key : key2;
    e.relativePath = path;
    bool found = false;
    for (auto& g : groups_)
      if (g.name == group) {
        g.entries.push_back(e);
        found = true;
      }
    if (!found) groups_.push_back({group, {e}});
    WriteFile(dir_ / ("data/" + path), bytes);
  }
  // Writes the name table and merges it into the directory.
  bool Publish() {
    WriteFile(dir_ / "data/Fnames/ui.fnm", BuildFnm(groups_));
    FolderListRun(".//data/Fnames/");
    for (int i = 0; i < FolderListCount(); ++i)
      if (!QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr))
        return false;
    return WaitLoaderIdle() && FolderListCount() > 0;
  }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::vector<FnmGroupDesc> groups_;
  char oldDir_[512] = {};
};
