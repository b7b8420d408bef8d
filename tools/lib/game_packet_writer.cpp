/*
 * Copies the header struct's bytes and then the payload unchanged into one buffer. Both states are
 * cut to their low byte, so 256 goes out as 0.
 */
#include "lib/game_packet_writer.h"

#include "net/net_members.h"

Bytes WriteGamePacket(int phase, int sub_state, const Bytes& payload) {
  net::NetPacketHeader header;
  header.phase = static_cast<std::uint8_t>(phase);
  header.sub_state = static_cast<std::uint8_t>(sub_state);
  Bytes out;
  PutBytes(out, &header, sizeof header);
  PutBytes(out, payload.data(), payload.size());
  return out;
}

Bytes PatternedPayload(std::size_t length, std::uint8_t seed) {
  Bytes out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(seed + i);
  return out;
}
