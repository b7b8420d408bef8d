#pragma once
// A bare endpoint of the LAN backend's network, for tests and fuzzing that
// stand for a broken or hostile peer: it connects to a port on 127.0.0.1 and
// sends exactly the bytes it is given (or nothing at all), on any channel, at
// any size, and sends raw datagrams. It speaks no protocol of its own and
// answers nothing. Everything stays on the loopback address.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace online {

class LanTestPeer {
 public:
  // `connections`: how many it may hold at once.
  explicit LanTestPeer(int connections = 16);
  ~LanTestPeer();
  LanTestPeer(const LanTestPeer&) = delete;
  LanTestPeer& operator=(const LanTestPeer&) = delete;

  bool ok() const;
  std::uint16_t port() const;

  // Starts a connection to 127.0.0.1:`port`; its index (0, 1, ... in turn,
  // never used again), or -1 when all have been used.
  int Connect(std::uint16_t port);
  // Whether connection `index` is up (made and not yet cut).
  bool Connected(int index) const;
  // Whether it ended (refused, cut by the other side or timed out).
  bool Ended(int index) const;
  // Queues `bytes` as one message on ENet channel `channel` (reliable or not).
  bool Send(int index, int channel, const std::vector<unsigned char>& bytes, bool reliable = true);
  // Cuts one connection, or all, at once.
  void Cut(int index);
  void CutAll();
  // A datagram from this endpoint's port to 127.0.0.1:`port`.
  bool SendDatagram(std::uint16_t port, const std::vector<unsigned char>& bytes);
  // Sends what is queued and takes what arrived, without waiting.
  void Pump();

  // What arrived: messages on connections, and datagrams to this port.
  std::size_t messages_received() const;
  std::size_t datagrams_received() const;
  std::size_t datagram_bytes_received() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace online
