#pragma once
// A room of games on the loopback network for the online benchmarks: one
// service, lobby wrapper and member table per member, each in a profile
// folder of its own, and the wrappers' part of a frame. Member 0 makes the
// room (itself or through a flow); JoinOthers has the rest search and join it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace bench_room {

// The calling thread's CPU time in microseconds.
double ThreadMicros();

struct Member {
  online::Service service;
  std::unique_ptr<net::OnlineWrapper> holder;
  std::unique_ptr<net::LobbyWrapper> lobby;
  std::unique_ptr<net::NetMemberTable> table;
};

class LoopbackRoom {
 public:
  // Members' profiles go below a folder named after `tag` and the process.
  LoopbackRoom(const char* tag, int members);
  ~LoopbackRoom();
  // False when a service did not start.
  bool started() const { return started_; }

  // The wrappers' part of a frame: the network, the callbacks, the pre-updates.
  void Pump();
  // Runs `frame` until `done` holds, at most a set-up's worth of frames.
  bool Until(const std::function<void()>& frame, const std::function<bool()>& done);
  // Members 1 and on find member 0's room and join it, their packets started.
  bool JoinOthers(const std::function<void()>& frame);

  Member& operator[](int i) { return members_[static_cast<std::size_t>(i)]; }
  std::vector<Member>& members() { return members_; }

 private:
  std::string root_;
  online::LoopbackNetwork network_{1};
  std::vector<Member> members_;
  bool started_ = false;
};

}  // namespace bench_room
