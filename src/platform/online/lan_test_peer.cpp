#include "platform/online/lan_test_peer.h"

#include <enet/enet.h>

#include "base/log.h"

namespace online {

namespace {

constexpr const char* kTag = "online";
constexpr std::size_t kChannels = 5;  // as many as the backend opens
// It may send what the backend must refuse.
constexpr std::size_t kAnySize = 64u << 20;

enum class State { Free, Connecting, Connected, Ended };

}  // namespace

struct LanTestPeer::Impl {
  ENetHost* host = nullptr;
  std::vector<ENetPeer*> peers;
  std::vector<State> states;
  std::size_t messages = 0, datagrams = 0, datagram_bytes = 0;

  // An ended connection lets go of its peer, which the library may hand to a later one.
  int IndexOf(const ENetPeer* peer) const {
    for (std::size_t i = 0; i < peers.size(); ++i)
      if (peers[i] == peer) return static_cast<int>(i);
    return -1;
  }
  void End(std::size_t i) {
    states[i] = State::Ended;
    peers[i] = nullptr;
  }
  bool Valid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < peers.size(); }
};

namespace {

// The endpoint being pumped: the datagram hook has no room for a pointer of ours.
thread_local LanTestPeer::Impl* g_pumping = nullptr;

// Search datagrams are counted and taken here.
int ENET_CALLBACK CountDatagram(ENetHost* host, ENetEvent*) {
  LanTestPeer::Impl* d = g_pumping;
  if (!d || d->host != host || host->receivedDataLength < 4) return 0;
  const unsigned char* b = host->receivedData;
  if (b[0] != 0x7F || b[1] != 0x56 || b[2] != 0x4C || b[3] != 0x4E) return 0;
  ++d->datagrams;
  d->datagram_bytes += host->receivedDataLength;
  return 1;
}

}  // namespace

LanTestPeer::LanTestPeer(int connections) : impl_(std::make_unique<Impl>()) {
  if (enet_initialize() != 0) {
    LOG_ERROR(kTag, "test peer: the network library did not start");
    return;
  }
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  impl_->host = enet_host_create(&address, static_cast<std::size_t>(connections), kChannels, 0, 0);
  if (!impl_->host) {
    LOG_ERROR(kTag, "test peer: no port on 127.0.0.1");
    enet_deinitialize();
    return;
  }
  impl_->host->maximumPacketSize = kAnySize;
  impl_->host->maximumWaitingData = kAnySize;
  impl_->host->intercept = &CountDatagram;
  impl_->peers.assign(static_cast<std::size_t>(connections), nullptr);
  impl_->states.assign(static_cast<std::size_t>(connections), State::Free);
}

LanTestPeer::~LanTestPeer() {
  if (!impl_->host) return;
  CutAll();
  enet_host_flush(impl_->host);
  enet_host_destroy(impl_->host);
  enet_deinitialize();
}

bool LanTestPeer::ok() const { return impl_->host != nullptr; }

std::uint16_t LanTestPeer::port() const { return impl_->host ? impl_->host->address.port : 0; }

int LanTestPeer::Connect(std::uint16_t port) {
  Impl& d = *impl_;
  if (!d.host) return -1;
  for (std::size_t i = 0; i < d.peers.size(); ++i) {
    // Each connection keeps its index for good, so that tests can follow it.
    if (d.states[i] != State::Free) continue;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    ENetPeer* peer = enet_host_connect(d.host, &address, kChannels, 0);
    if (!peer) return -1;
    d.peers[i] = peer;
    d.states[i] = State::Connecting;
    return static_cast<int>(i);
  }
  return -1;
}

bool LanTestPeer::Connected(int index) const {
  return impl_->Valid(index) && impl_->states[static_cast<std::size_t>(index)] == State::Connected;
}

bool LanTestPeer::Ended(int index) const {
  return impl_->Valid(index) && impl_->states[static_cast<std::size_t>(index)] == State::Ended;
}

bool LanTestPeer::Send(int index, int channel, const std::vector<unsigned char>& bytes, bool reliable) {
  Impl& d = *impl_;
  if (!Connected(index) || channel < 0 || channel >= static_cast<int>(kChannels)) return false;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return false;
  if (enet_peer_send(d.peers[static_cast<std::size_t>(index)], static_cast<enet_uint8>(channel), packet) < 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void LanTestPeer::Cut(int index) {
  Impl& d = *impl_;
  if (!d.Valid(index)) return;
  const auto i = static_cast<std::size_t>(index);
  if (d.states[i] == State::Connecting || d.states[i] == State::Connected) {
    enet_peer_disconnect_now(d.peers[i], 0);
    d.End(i);
  }
}

void LanTestPeer::CutAll() {
  for (std::size_t i = 0; i < impl_->peers.size(); ++i) Cut(static_cast<int>(i));
}

bool LanTestPeer::SendDatagram(std::uint16_t port, const std::vector<unsigned char>& bytes) {
  Impl& d = *impl_;
  if (!d.host) return false;
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = port;
  ENetBuffer buffer{const_cast<unsigned char*>(bytes.data()), bytes.size()};
  return enet_socket_send(d.host->socket, &to, &buffer, 1) >= 0;
}

void LanTestPeer::Pump() {
  Impl& d = *impl_;
  if (!d.host) return;
  g_pumping = &d;
  ENetEvent event;
  while (enet_host_service(d.host, &event, 0) > 0) {
    const int index = d.IndexOf(event.peer);
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (index >= 0) d.states[static_cast<std::size_t>(index)] = State::Connected;
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        ++d.messages;
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (index >= 0) d.End(static_cast<std::size_t>(index));
        break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  g_pumping = nullptr;
  enet_host_flush(d.host);
}

std::size_t LanTestPeer::messages_received() const { return impl_->messages; }
std::size_t LanTestPeer::datagrams_received() const { return impl_->datagrams; }
std::size_t LanTestPeer::datagram_bytes_received() const { return impl_->datagram_bytes; }

}  // namespace online
