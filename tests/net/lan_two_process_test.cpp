// Two players in two processes over 127.0.0.1 (lan_peer_driver.cpp): a room
// is created, found and joined, both send a 636-byte packet every frame; the
// owner leaves and the other takes the room over; the first comes back, and
// when the owner's process is killed the one left notices, drops it and hosts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/deadline.h"
#include "support/lan_test_ports.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

constexpr double kWaitSeconds = 30;
// The backend gives a peer that acknowledges nothing at most 10 seconds; the
// rest is room for a busy machine.
constexpr double kLossSeconds = 10 + 10;

std::string DriverPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "lan_peer_driver").string();
}

// One driver process, its commands in and its reports out.
class Driver {
 public:
  Driver(const std::string& folder, int room_number) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string path = DriverPath();
    const std::string first_port = std::to_string(LanTestPortBase());
    const std::string port_count = std::to_string(kLanTestPortCount);
    const std::string room = std::to_string(room_number);
    char* argv[] = {const_cast<char*>(path.c_str()),       const_cast<char*>(folder.c_str()),
                    const_cast<char*>(first_port.c_str()), const_cast<char*>(port_count.c_str()),
                    const_cast<char*>(room.c_str()),       nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Driver() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    Kill();
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (to_ >= 0 && write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      ADD_FAILURE() << "the driver took no command \"" << command << "\"";
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The exit code once it ended within the bound, else -1.
  int Wait(double seconds) {
    Deadline deadline(seconds);
    while (pid_ > 0 && !deadline.Passed()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      Read();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // Takes whatever the driver printed; its last status and its other lines.
  void Read() {
    char chunk[4096];
    for (;;) {
      pollfd fd{from_, POLLIN, 0};
      if (from_ < 0 || poll(&fd, 1, 0) <= 0) break;
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) break;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.rfind("status ", 0) == 0) {
        status_.clear();
        std::istringstream words(line.substr(7));
        std::string word;
        while (words >> word) {
          const std::size_t eq = word.find('=');
          if (eq != std::string::npos) status_[word.substr(0, eq)] = word.substr(eq + 1);
        }
      } else {
        lines_.push_back(line);
      }
    }
  }
  std::string Get(const std::string& key) const {
    const auto it = status_.find(key);
    return it == status_.end() ? std::string() : it->second;
  }
  long Number(const std::string& key) const { return std::strtol(Get(key).c_str(), nullptr, 10); }
  bool HasLine(const std::string& prefix) const {
    for (const std::string& l : lines_)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string Report() const {
    std::string text;
    for (const auto& [k, v] : status_) text += k + "=" + v + " ";
    for (const std::string& l : lines_) text += "\n  " + l;
    return text;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
  std::map<std::string, std::string> status_;
  std::vector<std::string> lines_;
};

// "id:slot,..." as a map from member to slot, whatever the table order.
std::map<std::string, int> SlotsOf(const Driver& d) {
  std::map<std::string, int> slots;
  std::istringstream entries(d.Get("slots"));
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    const std::size_t colon = entry.find(':');
    if (colon != std::string::npos) slots[entry.substr(0, colon)] = std::atoi(entry.c_str() + colon + 1);
  }
  return slots;
}

std::string DecimalOf(const std::string& hex) { return std::to_string(std::strtoull(hex.c_str(), nullptr, 16)); }

class LanTwoProcess : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }

  std::string Profile(const std::string& name) {
    std::filesystem::create_directories(dir_.path() + "/" + name);
    dir_.Write(name + "/config.ini", "[online]\nbackend=lan\npersona_name=" + name + "\n");
    return dir_.path() + "/" + name;
  }

  // Reads both drivers until `done` holds or the wall-clock bound passes.
  bool WaitFor(Driver& a, Driver& b, const std::function<bool()>& done, double seconds = kWaitSeconds) {
    Deadline deadline(seconds);
    while (!deadline.Passed()) {
      a.Read();
      b.Read();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  ScopedTempDir dir_;
};

TEST_F(LanTwoProcess, JoinPacketsHandOverAndALostProcess) {
  // The room number carries the process id: only this test's drivers look for it.
  const int room = 1000 + static_cast<int>(getpid() % 1000000);
  Driver a(Profile("alpha"), room);
  Driver b(Profile("bravo"), room);
  ASSERT_TRUE(a.started() && b.started()) << DriverPath();
  ASSERT_TRUE(WaitFor(a, b, [&] { return a.HasLine("ready") && b.HasLine("ready"); })) << a.Report() << "\n"
                                                                                       << b.Report();
  ASSERT_TRUE(WaitFor(a, b, [&] { return !a.Get("self").empty() && !b.Get("self").empty(); }));
  const std::string ida = a.Get("self"), idb = b.Get("self");

  a.Send("create");
  ASSERT_TRUE(WaitFor(a, b, [&] { return a.Get("active") == "1" && a.Get("owner") == ida; })) << a.Report();
  EXPECT_EQ(a.Get("ho"), DecimalOf(ida));
  b.Send("join");
  const std::map<std::string, int> both = {{ida, 1}, {idb, 2}};
  ASSERT_TRUE(WaitFor(
      a, b,
      [&] { return b.Get("active") == "1" && SlotsOf(a) == both && SlotsOf(b) == both && b.Get("owner") == ida; }))
      << a.Report() << "\n"
      << b.Report();

  // A few seconds of packets both ways (60 a second from each side).
  const long rx_a = a.Number("rx"), rx_b = b.Number("rx");
  ASSERT_TRUE(WaitFor(a, b, [&] { return a.Number("rx") >= rx_a + 150 && b.Number("rx") >= rx_b + 150; }))
      << a.Report() << "\n"
      << b.Report();
  EXPECT_EQ(a.Number("bad"), 0);
  EXPECT_EQ(b.Number("bad"), 0);

  // The owner leaves: bravo hosts and writes itself into the room's data.
  a.Send("leave");
  ASSERT_TRUE(WaitFor(a, b,
                      [&] {
                        return a.Get("active") == "0" && b.Get("owner") == idb && b.Get("ho") == DecimalOf(idb) &&
                               b.Get("lobby") == "1" && SlotsOf(b).size() == 1 && SlotsOf(b).count(idb) == 1;
                      }))
      << a.Report() << "\n"
      << b.Report();

  // The room is still found, under its new owner, and alpha joins it again.
  a.Send("join");
  ASSERT_TRUE(WaitFor(a, b,
                      [&] {
                        const std::map<std::string, int> slots = SlotsOf(a);
                        return a.Get("active") == "1" && a.Get("owner") == idb && a.Get("lobby") == "2" &&
                               b.Get("lobby") == "2" && slots.size() == 2 && slots.count(ida) && slots.count(idb) &&
                               slots.at(ida) != slots.at(idb) && SlotsOf(b) == slots;
                      }))
      << a.Report() << "\n"
      << b.Report();
  const long rx_again = a.Number("rx");
  ASSERT_TRUE(WaitFor(a, b, [&] { return a.Number("rx") >= rx_again + 60; })) << a.Report();

  // The owner's process dies without a word: alpha notices within the
  // time-out, drops it and hosts the room alone.
  b.Kill();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor(
      a, a,
      [&] { return a.Get("lobby") == "1" && a.Get("owner") == ida && SlotsOf(a).size() == 1 && SlotsOf(a).count(ida); },
      kLossSeconds))
      << a.Report();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  RecordProperty("loss_detected_ms", static_cast<int>(seconds * 1000));
  EXPECT_EQ(a.Get("active"), "1");
  EXPECT_EQ(a.Number("bad"), 0);

  a.Send("quit");
  EXPECT_EQ(a.Wait(kWaitSeconds), 0) << a.Report();
}

// The resident memory of a process in kB (VmRSS), -1 when unknown.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// A soak, not part of the regular run (--gtest_also_run_disabled_tests; its
// length LAN_SOAK_SECONDS, ten minutes unless set): a host and a member in
// one room, packets both ways every frame, the member's process killed every
// minute and started again, joining the room again each time. The room is
// never lost, the member gets back in each time, and the host's resident
// memory is recorded every round.
TEST_F(LanTwoProcess, DISABLED_SoakAMemberKilledAndRestartedEveryMinute) {
  const char* seconds_text = std::getenv("LAN_SOAK_SECONDS");
  const double total = seconds_text && std::atof(seconds_text) > 0 ? std::atof(seconds_text) : 600;
  constexpr double kRound = 60;
  setenv("LAN_PEER_LIFETIME_SECONDS", std::to_string(static_cast<int>(total + 5 * kRound)).c_str(), 1);
  const int room = 1000 + static_cast<int>(getpid() % 1000000);
  Driver host(Profile("host"), room);
  ASSERT_TRUE(host.started()) << DriverPath();
  ASSERT_TRUE(WaitFor(host, host, [&] { return !host.Get("self").empty(); })) << host.Report();
  const std::string id = host.Get("self");
  host.Send("create");
  ASSERT_TRUE(WaitFor(host, host, [&] { return host.Get("active") == "1" && host.Get("owner") == id; }));
  const long start_kb = ResidentKb(host.pid());

  // The soak's own times are the wall clock's (a Deadline stretches under
  // the sanitizers); only its waits for the drivers are Deadlines.
  using SoakClock = std::chrono::steady_clock;
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<SoakClock::duration>(std::chrono::duration<double>(s));
  };
  const SoakClock::time_point end = SoakClock::now() + seconds(total);
  int rounds = 0;
  std::string figures;
  while (SoakClock::now() < end) {
    const auto round_start = std::chrono::steady_clock::now();
    const auto since = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - round_start).count();
    };
    Driver member(Profile("member"), room);
    ASSERT_TRUE(WaitFor(member, host, [&] { return !member.Get("self").empty(); })) << member.Report();
    member.Send("join");
    ASSERT_TRUE(WaitFor(
        member, host,
        [&] { return member.Get("active") == "1" && SlotsOf(host).size() == 2 && SlotsOf(member).size() == 2; }))
        << "round " << rounds << "\n"
        << host.Report() << "\n"
        << member.Report();
    const double joined = since();
    const long rx = host.Number("rx");
    const SoakClock::time_point round_end = round_start + seconds(kRound - 10);
    while (SoakClock::now() < round_end) {
      host.Read();
      member.Read();
      ASSERT_EQ(host.Get("active"), "1") << "round " << rounds << ": the host lost its room\n" << host.Report();
      ASSERT_EQ(host.Get("owner"), id) << host.Report();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(host.Number("rx"), rx + 60 * 30) << "packets from the member while it was in";
    member.Kill();
    const double killed = since();
    ASSERT_TRUE(WaitFor(
        host, host, [&] { return SlotsOf(host).size() == 1; }, kLossSeconds))
        << host.Report();
    const double dropped = since() - killed;
    ASSERT_EQ(host.Get("active"), "1");
    ++rounds;
    const long kb = ResidentKb(host.pid());
    figures += " " + std::to_string(kb);
    std::printf(
        "soak round %d: in the room after %.1f s, dropped %.1f s after the kill; host resident %ld kB (%+ld kB "
        "since the room was made)\n",
        rounds, joined, dropped, kb, kb - start_kb);
    std::fflush(stdout);
  }
  RecordProperty("host_resident_kb", figures);
  EXPECT_EQ(host.Number("bad"), 0);
  host.Send("quit");
  EXPECT_EQ(host.Wait(kWaitSeconds), 0) << host.Report();
}

}  // namespace
