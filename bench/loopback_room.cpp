/*
 * Runs several online members inside one process on a shared loopback network and drives them
 * frame by frame. The constructor brings the members up one after another, and Pump then advances
 * all of them by one step. JoinOthers waits for each search and join through Until, which calls
 * the caller's frame function, so that function has to pump the room for the wait to end early.
 */
#include "loopback_room.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace bench_room {

namespace {
constexpr int kSetUpFrames = 400;
}  // namespace

double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

LoopbackRoom::LoopbackRoom(const char* tag, int members)
    : root_((std::filesystem::exists("/dev/shm") ? "/dev/shm/" : "/tmp/") + std::string(tag) + "_" +
            std::to_string(getpid())),
      members_(static_cast<std::size_t>(members)) {
  for (int i = 0; i < members; ++i) {
    Member& m = (*this)[i];
    const std::string folder = root_ + "/user" + std::to_string(i);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\npersona_name=user" << i << "\nbackend=loopback\n";
    // Returning here leaves started_ false and this and later members without a lobby, which Pump
    // dereferences, so started() must be checked before pumping.
    if (!m.service.Start(folder, &network_)) return;
    m.holder = std::make_unique<net::OnlineWrapper>(m.service);
    m.lobby = std::make_unique<net::LobbyWrapper>(m.service, *m.holder);
    m.table = std::make_unique<net::NetMemberTable>(*m.lobby);
    m.lobby->start();
  }
  started_ = true;
}

LoopbackRoom::~LoopbackRoom() {
  for (Member& m : members_) {
    // The table was built on the lobby and the lobby on the service, so teardown runs in reverse;
    // the lobby is null if the constructor returned early.
    m.table.reset();
    if (m.lobby) m.lobby->end_lobby_mode();
    m.lobby.reset();
    m.service.Stop();
  }
  // With an error code, remove_all reports file system errors through it instead of throwing out
  // of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void LoopbackRoom::Pump() {
  network_.Step();
  for (Member& m : members_) m.service.RunCallbacks();
  for (Member& m : members_) m.lobby->pre_update();
}

bool LoopbackRoom::Until(const std::function<void()>& frame, const std::function<bool()>& done) {
  for (int i = 0; i < kSetUpFrames; ++i) {
    if (done()) return true;
    frame();
  }
  // One more check after the last frame, so a condition met by frame 400 still counts.
  return done();
}

bool LoopbackRoom::JoinOthers(const std::function<void()>& frame) {
  for (std::size_t i = 1; i < members_.size(); ++i) {
    net::LobbyWrapper& l = *members_[i].lobby;
    l.begin_lobby_mode();
    l.reset_search_filter();
    l.set_search_filter(0, net::kFilterEqual, net::kCompatibilityNumber);
    l.lobby_search();
    if (!Until(frame, [&] { return l.is_lobby_op_idle(); }) || l.select_room(0) < 0) return false;
    l.set_entered_password("");
    l.lobby_join();
    if (!Until(frame, [&] { return l.is_lobby_op_idle() && l.is_lobby_active(); })) return false;
    members_[i].table->StartGamePackets();
    l.p2p_start();
  }
  return true;
}

}  // namespace bench_room
