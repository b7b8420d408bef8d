/*
 * The constructor and destructor bracket a change of the process-wide current directory, so nested
 * objects must end in reverse order of creation.
 */
#pragma once
// A fresh folder that the test works in (the current directory while the
// object lives); removed afterwards.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ScopedTempDir {
 public:
  ScopedTempDir() {
    char pattern[] = "/tmp/game_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    // When mkdtemp fails, the test works in /tmp itself, which the destructor knows by this path
    // and does not remove.
    path_ = dir ? dir : "/tmp";
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScopedTempDir() {
    std::error_code ec;
    // Steps out before the folder is deleted; the error code keeps the destructor from throwing.
    std::filesystem::current_path(previous_, ec);
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& contents) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << contents;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

 private:
  std::string path_;
  std::filesystem::path previous_;
};
