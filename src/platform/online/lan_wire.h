#pragma once
// The LAN backend's messages: a small binary format of our own, little-endian,
// written by `WireWriter` and read by `WireReader`/the Decode functions, which
// check every length, count, size, string end and UTF-8 sequence against the
// bytes received and refuse the message otherwise.
//
// Scalars: u8, u16, u32, u64 little-endian. A string is a u8 byte count and
// that many bytes of valid UTF-8 without a zero byte (no terminator on the
// wire). An IPv4 address is four bytes in network order. Every message must
// end exactly where its last field ends.
//
// Connection messages (ENet, one message per packet; the first byte is the kind):
//   1 Hello        u8 version, u32 app id, u64 user, u8 purpose (0 identity,
//                  1 join the lobby, 2 member link), u64 lobby, string persona (<= 63)
//   2 JoinReply    u64 lobby, u8 response (LobbyEnterResponse)
//   3 Members      u64 lobby, u8 type, u8 max members (1..4), u64 owner,
//                  u32 takeovers, u8 count (1..4), count x {u64 user, ipv4, u16 port,
//                  string persona} in joining order; ipv4 0 is "the owner's own
//                  connection"; takeovers: how often a member took the lobby
//                  over from an owner it lost (0 under its maker)
//   4 LobbyData    u64 lobby, u8 count (<= 32), count x {string key (1..31), string value (<= 255)},
//                  keys unique, at most 2048 key and value bytes in all
//   5 Joinable     u64 lobby, u8 flag (0 or 1)
//   6 StateRequest u64 lobby
//   7 Packet       u8 channel (0..3), then the packet's bytes (at most 1536)
// Datagrams on the same UDP port (search), starting with the magic 7F 56 4C 4E:
//   magic, u8 kind 1 Query   u32 app id, u32 nonce, u64 lobby (0: a search for
//                            joinable lobbies; else: whether this port owns that lobby)
//   magic, u8 kind 2 Answer  u32 app id, u32 nonce, u64 lobby, u16 port, u64 owner,
//                            u32 takeovers, u8 members, u8 max members, then the
//                            LobbyData body's count and pairs (none to a lobby query)
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/online/online_types.h"

namespace online::lan {

constexpr std::uint8_t kWireVersion = 2;
constexpr std::size_t kMaxKeyBytes = 31;
constexpr std::size_t kMaxValueBytes = 255;
constexpr std::size_t kMaxDataEntries = 32;
constexpr std::size_t kMaxDataBytes = 2048;
constexpr std::uint8_t kDatagramMagic[4] = {0x7F, 0x56, 0x4C, 0x4E};
// The largest connection message: lobby data at every limit at once.
constexpr std::size_t kMaxMessageBytes = 1 + 8 + 1 + kMaxDataEntries * 2 + kMaxDataBytes;
static_assert(kMaxMessageBytes >= 2 + static_cast<std::size_t>(kMaxPacketBytes), "a packet message must fit");

enum class MessageKind : std::uint8_t {
  Hello = 1,
  JoinReply = 2,
  Members = 3,
  LobbyData = 4,
  Joinable = 5,
  StateRequest = 6,
  Packet = 7,
};

enum class HelloPurpose : std::uint8_t { Identity = 0, Join = 1, MemberLink = 2 };

enum class DatagramKind : std::uint8_t { Query = 1, Answer = 2 };

using LobbyData = std::map<std::string, std::string>;

struct Hello {
  std::uint8_t version = kWireVersion;
  std::uint32_t app_id = 0;
  UserId user = 0;
  HelloPurpose purpose = HelloPurpose::Identity;
  LobbyId lobby = 0;
  std::string persona;
};

struct JoinReply {
  LobbyId lobby = 0;
  std::uint8_t response = 0;
};

struct MemberEntry {
  UserId user = 0;
  std::uint32_t ipv4 = 0;  // as ENet keeps it: network order in memory
  std::uint16_t port = 0;
  std::string persona;
};

struct Members {
  LobbyId lobby = 0;
  std::uint8_t type = 0;
  std::uint8_t max_members = 0;
  UserId owner = 0;
  std::uint32_t takeovers = 0;
  std::vector<MemberEntry> members;
};

struct DataMessage {
  LobbyId lobby = 0;
  LobbyData data;
};

struct Joinable {
  LobbyId lobby = 0;
  bool joinable = false;
};

struct StateRequest {
  LobbyId lobby = 0;
};

struct PacketMessage {
  std::uint8_t channel = 0;
  std::vector<unsigned char> bytes;
};

struct Query {
  std::uint32_t app_id = 0;
  std::uint32_t nonce = 0;
  LobbyId lobby = 0;
};

struct Answer {
  std::uint32_t app_id = 0;
  std::uint32_t nonce = 0;
  LobbyId lobby = 0;
  std::uint16_t port = 0;
  UserId owner = 0;
  std::uint32_t takeovers = 0;
  std::uint8_t members = 0;
  std::uint8_t max_members = 0;
  LobbyData data;
};

// True when the bytes are valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF) without a zero byte.
bool IsValidText(const char* text, std::size_t size);
// True when the data fits the limits above (what a LobbyData message can carry).
bool DataFits(const LobbyData& data);

class WireWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void U64(std::uint64_t v);
  void Ipv4(std::uint32_t network_order);
  // The caller keeps strings within their limits; longer ones are cut here.
  void String(const std::string& text);
  void Bytes(const void* data, std::size_t size);
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

class WireReader {
 public:
  WireReader(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  bool U8(std::uint8_t* v);
  bool U16(std::uint16_t* v);
  bool U32(std::uint32_t* v);
  bool U64(std::uint64_t* v);
  bool Ipv4(std::uint32_t* network_order);
  // A string of at most `max_bytes`, valid UTF-8 without zero bytes.
  bool String(std::string* text, std::size_t max_bytes);
  std::size_t remaining() const { return size_ - offset_; }
  const unsigned char* rest() const { return data_ + offset_; }
  bool AtEnd() const { return offset_ == size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Writers: each returns the whole message.
std::vector<unsigned char> EncodeHello(const Hello& m);
std::vector<unsigned char> EncodeJoinReply(const JoinReply& m);
std::vector<unsigned char> EncodeMembers(const Members& m);
std::vector<unsigned char> EncodeLobbyData(const DataMessage& m);
std::vector<unsigned char> EncodeJoinable(const Joinable& m);
std::vector<unsigned char> EncodeStateRequest(const StateRequest& m);
std::vector<unsigned char> EncodePacket(int channel, const void* data, std::size_t size);
std::vector<unsigned char> EncodeQuery(const Query& m);
std::vector<unsigned char> EncodeAnswer(const Answer& m);

// Readers: the message kind of a connection message (false when empty or
// unknown), then the body of that kind; false when anything is out of bounds.
bool PeekKind(const void* data, std::size_t size, MessageKind* kind);
bool DecodeHello(const void* data, std::size_t size, Hello* m);
bool DecodeJoinReply(const void* data, std::size_t size, JoinReply* m);
bool DecodeMembers(const void* data, std::size_t size, Members* m);
bool DecodeLobbyData(const void* data, std::size_t size, DataMessage* m);
bool DecodeJoinable(const void* data, std::size_t size, Joinable* m);
bool DecodeStateRequest(const void* data, std::size_t size, StateRequest* m);
bool DecodePacket(const void* data, std::size_t size, PacketMessage* m);
// Datagrams: true when the magic is there (the datagram is ours, whatever follows).
bool IsSearchDatagram(const void* data, std::size_t size);
bool PeekDatagramKind(const void* data, std::size_t size, DatagramKind* kind);
bool DecodeQuery(const void* data, std::size_t size, Query* m);
bool DecodeAnswer(const void* data, std::size_t size, Answer* m);

}  // namespace online::lan
