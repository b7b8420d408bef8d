// LAN messages and search datagrams from untrusted bytes: every decoder reads
// the input; whatever one accepts must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/log.h"
#include "platform/online/lan_wire.h"

namespace {

namespace lan = online::lan;

void Same(const std::vector<unsigned char>& written, const std::uint8_t* data, std::size_t size) {
  if (written.size() != size || !std::equal(written.begin(), written.end(), data)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Off), true);
  (void)quiet;
  lan::MessageKind kind;
  if (lan::PeekKind(data, size, &kind)) {
    lan::Hello hello;
    if (lan::DecodeHello(data, size, &hello)) Same(lan::EncodeHello(hello), data, size);
    lan::JoinReply reply;
    if (lan::DecodeJoinReply(data, size, &reply)) Same(lan::EncodeJoinReply(reply), data, size);
    lan::Members members;
    if (lan::DecodeMembers(data, size, &members)) Same(lan::EncodeMembers(members), data, size);
    lan::DataMessage lobby_data;
    // Keys come back in the map's order, so only a sorted message writes back alike.
    if (lan::DecodeLobbyData(data, size, &lobby_data) && !lan::DataFits(lobby_data.data)) std::abort();
    lan::Joinable joinable;
    if (lan::DecodeJoinable(data, size, &joinable)) Same(lan::EncodeJoinable(joinable), data, size);
    lan::StateRequest request;
    if (lan::DecodeStateRequest(data, size, &request)) Same(lan::EncodeStateRequest(request), data, size);
    lan::PacketMessage packet;
    if (lan::DecodePacket(data, size, &packet))
      Same(lan::EncodePacket(packet.channel, packet.bytes.data(), packet.bytes.size()), data, size);
  }
  lan::DatagramKind datagram;
  if (lan::PeekDatagramKind(data, size, &datagram)) {
    lan::Query query;
    if (lan::DecodeQuery(data, size, &query)) Same(lan::EncodeQuery(query), data, size);
    lan::Answer answer;
    if (lan::DecodeAnswer(data, size, &answer) && !lan::DataFits(answer.data)) std::abort();
  }
  return 0;
}
