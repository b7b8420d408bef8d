/*
 * Turns the LAN message structs into bytes and turns received bytes back into structs, checking
 * them on the way. Encode functions write the kind byte (after the magic, for datagrams) and then
 * the fields in a fixed order; the matching Decode function reads them in the same order, so the
 * two must change together. Writers cut oversized strings and lists, whereas readers refuse them.
 * A Decode function stops at its first failed check and may leave its output partly filled, so use
 * the output only after it returned true.
 */
#include "platform/online/lan_wire.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace online::lan {

namespace {

constexpr std::size_t kMaxPersonaWire = static_cast<std::size_t>(kMaxPersonaBytes);

// Shared by LobbyData and Answer messages. The key limit and the limit on the total are not
// applied here, so a map that fails DataFits can give a body that ReadDataBody refuses.
void WriteDataBody(WireWriter& w, const LobbyData& data) {
  // A map larger than the wire allows is cut; senders check DataFits first.
  const std::size_t count = std::min(data.size(), kMaxDataEntries);
  w.U8(static_cast<std::uint8_t>(count));
  std::size_t i = 0;
  for (const auto& [key, value] : data) {
    // The count byte is already written, so exactly that many pairs must follow. With 40 entries
    // the count is 32, and the 33rd pass finds i == 32 and stops; the pairs kept are the first in
    // key order.
    if (i++ == count) break;
    w.String(key);
    w.String(value);
  }
}

// Reads what WriteDataBody wrote and leaves the reader just behind the last pair, so the caller
// still has to check AtEnd. An empty value is accepted, an empty key is not.
bool ReadDataBody(WireReader& r, LobbyData* data) {
  std::uint8_t count = 0;
  if (!r.U8(&count) || count > kMaxDataEntries) return false;
  // The limits on single strings do not imply the limit on the total: 32 pairs of 31 + 255 bytes
  // would make 9152, far above 2048.
  std::size_t total = 0;
  data->clear();
  for (int i = 0; i < count; ++i) {
    std::string key, value;
    if (!r.String(&key, kMaxKeyBytes) || key.empty() || !r.String(&value, kMaxValueBytes)) return false;
    // Sizes are added before the strings are moved into the map, since a moved-from string no
    // longer has a dependable size.
    total += key.size() + value.size();
    if (total > kMaxDataBytes) return false;
    if (!data->emplace(std::move(key), std::move(value)).second) return false;  // a key twice
  }
  return true;
}

// Consumes the kind byte, so the next read starts at the first field of the body.
bool Begin(WireReader& r, MessageKind kind) {
  std::uint8_t k = 0;
  return r.U8(&k) && k == static_cast<std::uint8_t>(kind);
}

bool BeginDatagram(WireReader& r, DatagramKind kind) {
  std::uint8_t magic[4] = {};
  // Reading byte by byte through the reader makes a datagram shorter than the magic fail here
  // instead of being compared past its end.
  for (std::uint8_t& b : magic)
    if (!r.U8(&b)) return false;
  std::uint8_t k = 0;
  return std::memcmp(magic, kDatagramMagic, 4) == 0 && r.U8(&k) && k == static_cast<std::uint8_t>(kind);
}

}  // namespace

// Walks the text one character at a time: the lead byte gives the number of continuation bytes,
// and the code point built from them is then checked. Empty text is valid.
bool IsValidText(const char* text, std::size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = s[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    // The lead byte's mask leaves its payload bits, and each continuation byte adds six more. E2
    // 82 AC gives 0x2, then 0x82, then 0x20AC.
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // A continuation byte without a lead (80 to BF) and the bytes F8 to FF end up here.
      return false;
    }
    // `size - i` counts the lead byte too, so it must exceed `extra`: a three-byte lead with only
    // two bytes left (2 <= 2) is refused before the loop could read past the end.
    if (size - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = s[i + static_cast<std::size_t>(k)];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the number of continuation bytes and holds the smallest code point that
    // needs that length. C0 AF decodes to 0x2F, below 0x80, and so is refused as overlong.
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Applies the same limits as ReadDataBody, so data that passes is neither cut when written nor
// refused when read. Unique keys need no check because the map guarantees them.
bool DataFits(const LobbyData& data) {
  if (data.size() > kMaxDataEntries) return false;
  std::size_t total = 0;
  for (const auto& [key, value] : data) {
    if (key.empty() || key.size() > kMaxKeyBytes || value.size() > kMaxValueBytes) return false;
    if (!IsValidText(key.data(), key.size()) || !IsValidText(value.data(), value.size())) return false;
    total += key.size() + value.size();
  }
  return total <= kMaxDataBytes;
}

// The low byte goes first: 0x1234 is written as 34 12. U32 and U64 are built from this, which
// keeps the wire order the same on every host.
void WireWriter::U16(std::uint16_t v) {
  U8(static_cast<std::uint8_t>(v));
  U8(static_cast<std::uint8_t>(v >> 8));
}

void WireWriter::U32(std::uint32_t v) {
  U16(static_cast<std::uint16_t>(v));
  U16(static_cast<std::uint16_t>(v >> 16));
}

void WireWriter::U64(std::uint64_t v) {
  U32(static_cast<std::uint32_t>(v));
  U32(static_cast<std::uint32_t>(v >> 32));
}

// The value already lies in memory in network order, so its bytes are copied as they are; U32
// would write them in an order that depends on the host.
void WireWriter::Ipv4(std::uint32_t network_order) {
  unsigned char b[4];
  std::memcpy(b, &network_order, 4);
  Bytes(b, 4);
}

void WireWriter::String(const std::string& text) {
  // The length has to fit its one byte. Without the cut, a text of 300 bytes would announce 44 and
  // still append 300, and every later field would be misread.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  U8(static_cast<std::uint8_t>(n));
  Bytes(text.data(), n);
}

void WireWriter::Bytes(const void* data, std::size_t size) {
  const auto* b = static_cast<const unsigned char*>(data);
  if (size) bytes_.insert(bytes_.end(), b, b + size);
}

bool WireReader::U8(std::uint8_t* v) {
  if (remaining() < 1) return false;
  *v = data_[offset_++];
  return true;
}

bool WireReader::U16(std::uint16_t* v) {
  if (remaining() < 2) return false;
  *v = static_cast<std::uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
  offset_ += 2;
  return true;
}

bool WireReader::U32(std::uint32_t* v) {
  std::uint16_t lo = 0, hi = 0;
  // Room for all four bytes is checked first, so the two halves cannot fail and their results need
  // no check. A failed read leaves both the position and `*v` unchanged.
  if (remaining() < 4) return false;
  U16(&lo);
  U16(&hi);
  *v = lo | (static_cast<std::uint32_t>(hi) << 16);
  return true;
}

bool WireReader::U64(std::uint64_t* v) {
  std::uint32_t lo = 0, hi = 0;
  if (remaining() < 8) return false;
  U32(&lo);
  U32(&hi);
  *v = lo | (static_cast<std::uint64_t>(hi) << 32);
  return true;
}

bool WireReader::Ipv4(std::uint32_t* network_order) {
  if (remaining() < 4) return false;
  std::memcpy(network_order, data_ + offset_, 4);
  offset_ += 4;
  return true;
}

// On failure `text` stays unchanged, but the length byte may already be consumed, so the reader
// should not be used further after false.
bool WireReader::String(std::string* text, std::size_t max_bytes) {
  std::uint8_t n = 0;
  if (!U8(&n) || n > max_bytes || remaining() < n) return false;
  const char* s = reinterpret_cast<const char*>(data_ + offset_);
  if (!IsValidText(s, n)) return false;
  text->assign(s, n);
  offset_ += n;
  return true;
}

// ---------------------------------------------------------------- writers

std::vector<unsigned char> EncodeHello(const Hello& m) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::Hello));
  w.U8(m.version);
  w.U32(m.app_id);
  w.U64(m.user);
  w.U8(static_cast<std::uint8_t>(m.purpose));
  w.U64(m.lobby);
  // DecodeHello refuses a persona above this limit, so it is cut here.
  w.String(m.persona.substr(0, kMaxPersonaWire));
  return w.bytes();
}

std::vector<unsigned char> EncodeJoinReply(const JoinReply& m) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::JoinReply));
  w.U64(m.lobby);
  w.U8(m.response);
  return w.bytes();
}

std::vector<unsigned char> EncodeMembers(const Members& m) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::Members));
  w.U64(m.lobby);
  w.U8(m.type);
  w.U8(m.max_members);
  w.U64(m.owner);
  w.U32(m.takeovers);
  // The count byte and the loop share this capped value. That the owner is in the list and that
  // the count is within max_members is left to the caller; DecodeMembers refuses the message
  // otherwise.
  const std::size_t count = std::min<std::size_t>(m.members.size(), kMaxLobbyMembers);
  w.U8(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const MemberEntry& e = m.members[i];
    w.U64(e.user);
    w.Ipv4(e.ipv4);
    w.U16(e.port);
    w.String(e.persona.substr(0, kMaxPersonaWire));
  }
  return w.bytes();
}

std::vector<unsigned char> EncodeLobbyData(const DataMessage& m) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::LobbyData));
  w.U64(m.lobby);
  WriteDataBody(w, m.data);
  return w.bytes();
}

std::vector<unsigned char> EncodeJoinable(const Joinable& m) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::Joinable));
  w.U64(m.lobby);
  w.U8(m.joinable ? 1 : 0);
  return w.bytes();
}

std::vector<unsigned char> EncodeStateRequest(const StateRequest& m) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::StateRequest));
  w.U64(m.lobby);
  return w.bytes();
}

// The payload has no length field: it is whatever follows the channel byte. Channel and size are
// not checked here, so the caller must keep them within what DecodePacket accepts.
std::vector<unsigned char> EncodePacket(int channel, const void* data, std::size_t size) {
  WireWriter w;
  w.U8(static_cast<std::uint8_t>(MessageKind::Packet));
  w.U8(static_cast<std::uint8_t>(channel));
  w.Bytes(data, size);
  return w.bytes();
}

std::vector<unsigned char> EncodeQuery(const Query& m) {
  WireWriter w;
  // The magic comes first so that IsSearchDatagram can recognise the datagram from its first four
  // bytes.
  w.Bytes(kDatagramMagic, 4);
  w.U8(static_cast<std::uint8_t>(DatagramKind::Query));
  w.U32(m.app_id);
  w.U32(m.nonce);
  w.U64(m.lobby);
  return w.bytes();
}

std::vector<unsigned char> EncodeAnswer(const Answer& m) {
  WireWriter w;
  w.Bytes(kDatagramMagic, 4);
  w.U8(static_cast<std::uint8_t>(DatagramKind::Answer));
  w.U32(m.app_id);
  w.U32(m.nonce);
  w.U64(m.lobby);
  w.U16(m.port);
  w.U64(m.owner);
  w.U32(m.takeovers);
  w.U8(m.members);
  w.U8(m.max_members);
  WriteDataBody(w, m.data);
  return w.bytes();
}

// ---------------------------------------------------------------- readers

bool PeekKind(const void* data, std::size_t size, MessageKind* kind) {
  if (size < 1) return false;
  const std::uint8_t k = *static_cast<const unsigned char*>(data);
  // This range test relies on the kinds being numbered without gaps from Hello to Packet; a kind
  // added at either end needs the bound moved.
  if (k < static_cast<std::uint8_t>(MessageKind::Hello) || k > static_cast<std::uint8_t>(MessageKind::Packet))
    return false;
  *kind = static_cast<MessageKind>(k);
  return true;
}

// The purpose is range-checked as a plain byte before it becomes an enum value. Version and app id
// are only read, so a caller that cares must compare them.
bool DecodeHello(const void* data, std::size_t size, Hello* m) {
  WireReader r(data, size);
  std::uint8_t purpose = 0;
  if (!Begin(r, MessageKind::Hello) || !r.U8(&m->version) || !r.U32(&m->app_id) || !r.U64(&m->user) ||
      !r.U8(&purpose) || purpose > static_cast<std::uint8_t>(HelloPurpose::MemberLink) || !r.U64(&m->lobby) ||
      !r.String(&m->persona, kMaxPersonaWire))
    return false;
  m->purpose = static_cast<HelloPurpose>(purpose);
  return r.AtEnd() && m->user != 0;
}

bool DecodeJoinReply(const void* data, std::size_t size, JoinReply* m) {
  WireReader r(data, size);
  return Begin(r, MessageKind::JoinReply) && r.U64(&m->lobby) && r.U8(&m->response) && r.AtEnd() &&
         m->response >= kLobbyEnterSuccess && m->response <= kLobbyEnterError;
}

// max_members is bounded before the count is held against it, so the list has between one and
// max_members entries.
bool DecodeMembers(const void* data, std::size_t size, Members* m) {
  WireReader r(data, size);
  std::uint8_t count = 0;
  if (!Begin(r, MessageKind::Members) || !r.U64(&m->lobby) || !r.U8(&m->type) ||
      m->type > static_cast<std::uint8_t>(LobbyType::Invisible) || !r.U8(&m->max_members) || m->max_members < 1 ||
      m->max_members > kMaxLobbyMembers || !r.U64(&m->owner) || !r.U32(&m->takeovers) || !r.U8(&count) || count < 1 ||
      count > m->max_members)
    return false;
  m->members.clear();
  std::set<UserId> seen;
  for (int i = 0; i < count; ++i) {
    MemberEntry e;
    // A zero user or one listed twice refuses the whole message.
    if (!r.U64(&e.user) || e.user == 0 || !seen.insert(e.user).second || !r.Ipv4(&e.ipv4) || !r.U16(&e.port) ||
        !r.String(&e.persona, kMaxPersonaWire))
      return false;
    m->members.push_back(std::move(e));
  }
  // The owner must be one of the listed members.
  return r.AtEnd() && seen.count(m->owner) == 1 && m->lobby != 0;
}

bool DecodeLobbyData(const void* data, std::size_t size, DataMessage* m) {
  WireReader r(data, size);
  return Begin(r, MessageKind::LobbyData) && r.U64(&m->lobby) && ReadDataBody(r, &m->data) && r.AtEnd();
}

bool DecodeJoinable(const void* data, std::size_t size, Joinable* m) {
  WireReader r(data, size);
  std::uint8_t flag = 0;
  if (!Begin(r, MessageKind::Joinable) || !r.U64(&m->lobby) || !r.U8(&flag) || flag > 1 || !r.AtEnd()) return false;
  m->joinable = flag == 1;
  return true;
}

bool DecodeStateRequest(const void* data, std::size_t size, StateRequest* m) {
  WireReader r(data, size);
  return Begin(r, MessageKind::StateRequest) && r.U64(&m->lobby) && r.AtEnd();
}

// There is no AtEnd check because all bytes after the channel belong to the payload, which may be
// empty.
bool DecodePacket(const void* data, std::size_t size, PacketMessage* m) {
  WireReader r(data, size);
  if (!Begin(r, MessageKind::Packet) || !r.U8(&m->channel) || m->channel >= kPacketChannels ||
      r.remaining() > static_cast<std::size_t>(kMaxPacketBytes))
    return false;
  m->bytes.assign(r.rest(), r.rest() + r.remaining());
  return true;
}

bool IsSearchDatagram(const void* data, std::size_t size) {
  return size >= 4 && std::memcmp(data, kDatagramMagic, 4) == 0;
}

bool PeekDatagramKind(const void* data, std::size_t size, DatagramKind* kind) {
  if (!IsSearchDatagram(data, size) || size < 5) return false;
  const std::uint8_t k = static_cast<const unsigned char*>(data)[4];
  if (k != static_cast<std::uint8_t>(DatagramKind::Query) && k != static_cast<std::uint8_t>(DatagramKind::Answer))
    return false;
  *kind = static_cast<DatagramKind>(k);
  return true;
}

bool DecodeQuery(const void* data, std::size_t size, Query* m) {
  WireReader r(data, size);
  return BeginDatagram(r, DatagramKind::Query) && r.U32(&m->app_id) && r.U32(&m->nonce) && r.U64(&m->lobby) &&
         r.AtEnd();
}

// Each check directly follows the read of its field. A member count of zero passes, but one above
// max_members does not.
bool DecodeAnswer(const void* data, std::size_t size, Answer* m) {
  WireReader r(data, size);
  return BeginDatagram(r, DatagramKind::Answer) && r.U32(&m->app_id) && r.U32(&m->nonce) && r.U64(&m->lobby) &&
         m->lobby != 0 && r.U16(&m->port) && m->port != 0 && r.U64(&m->owner) && m->owner != 0 &&
         r.U32(&m->takeovers) && r.U8(&m->members) && r.U8(&m->max_members) && m->max_members >= 1 &&
         m->max_members <= kMaxLobbyMembers && m->members <= m->max_members && ReadDataBody(r, &m->data) && r.AtEnd();
}

}  // namespace online::lan
