/*
 * Checks the LAN message encoders and decoders by turning messages into bytes and handing those
 * bytes, whole or damaged, to the matching decoder. Two sample builders supply well-formed
 * messages, and a table pairs valid encodings with their decoders so that one loop can cut and
 * lengthen them. A second table forges messages by altering a sample before encoding, patching
 * encoded bytes, or writing fields by hand. A decoder's return value is its verdict, and decoded
 * fields are read only after it is true. The last two tests cover lobby data limits and host list
 * splitting, with no encoded message involved.
 */
#include "platform/online/lan_wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/online/lan_backend.h"

namespace {

using Bytes = std::vector<unsigned char>;
using online::lan::MessageKind;
namespace lan = online::lan;

// The sample keeps the rules the decoder enforces: ids 7, 9 and 11 are distinct and not 0, owner 7
// is among them, and three members fit a lobby of four. Several hostile cases change one field of
// it, so a sample that already broke a rule would let them pass for the wrong reason.
lan::Members ThreeMembers() {
  lan::Members m;
  m.lobby = 0x1122334455667788ull;
  m.type = 2;
  m.max_members = 4;
  m.owner = 7;
  m.takeovers = 0x01020304;
  m.members = {{7, 0, 47520, "Owner"}, {9, 0x0100007F, 47521, "\xE3\x81\x82"}, {11, 0x0100007F, 47522, ""}};
  return m;
}

lan::Answer AnAnswer() {
  lan::Answer a;
  a.app_id = 0x5C0E1;
  a.nonce = 0xDEADBEEF;
  a.lobby = 42;
  a.port = 47523;
  a.owner = 7;
  a.takeovers = 3;
  a.members = 2;
  a.max_members = 4;
  a.data = {{"op", "1"}, {"hn", "Owner"}, {"01", "103"}};
  return a;
}

// Every decoder, by the kind of bytes it takes.
struct Decoder {
  // Shown when a check fails, and also compared with "packet" to exempt that kind from the length
  // checks, so renaming that entry would break the cut test.
  const char* name;
  Bytes valid;
  // Returns just the verdict and drops the decoded message, which lets decoders with different
  // output types share one table.
  std::function<bool(const Bytes&)> decode;
};

std::vector<Decoder> Decoders() {
  lan::Hello hello;
  hello.app_id = 0x5C0E1;
  hello.user = 9;
  hello.purpose = lan::HelloPurpose::Join;
  hello.lobby = 42;
  hello.persona = "Joiner";
  const unsigned char payload[3] = {1, 2, 3};
  return {
      {"hello", lan::EncodeHello(hello),
       [](const Bytes& b) {
         lan::Hello m;
         return lan::DecodeHello(b.data(), b.size(), &m);
       }},
      {"join reply", lan::EncodeJoinReply({42, 4}),
       [](const Bytes& b) {
         lan::JoinReply m;
         return lan::DecodeJoinReply(b.data(), b.size(), &m);
       }},
      {"members", lan::EncodeMembers(ThreeMembers()),
       [](const Bytes& b) {
         lan::Members m;
         return lan::DecodeMembers(b.data(), b.size(), &m);
       }},
      {"lobby data", lan::EncodeLobbyData({42, {{"op", "1"}, {"ps", "secret"}}}),
       [](const Bytes& b) {
         lan::DataMessage m;
         return lan::DecodeLobbyData(b.data(), b.size(), &m);
       }},
      {"joinable", lan::EncodeJoinable({42, true}),
       [](const Bytes& b) {
         lan::Joinable m;
         return lan::DecodeJoinable(b.data(), b.size(), &m);
       }},
      {"state request", lan::EncodeStateRequest({42}),
       [](const Bytes& b) {
         lan::StateRequest m;
         return lan::DecodeStateRequest(b.data(), b.size(), &m);
       }},
      {"query", lan::EncodeQuery({0x5C0E1, 5, 42}),
       [](const Bytes& b) {
         lan::Query m;
         return lan::DecodeQuery(b.data(), b.size(), &m);
       }},
      {"answer", lan::EncodeAnswer(AnAnswer()),
       [](const Bytes& b) {
         lan::Answer m;
         return lan::DecodeAnswer(b.data(), b.size(), &m);
       }},
      {"packet", lan::EncodePacket(3, payload, sizeof payload),
       [](const Bytes& b) {
         lan::PacketMessage m;
         return lan::DecodePacket(b.data(), b.size(), &m);
       }},
  };
}

}  // namespace

TEST(LanWire, MessagesReadBackAsWritten) {
  lan::Members members;
  const Bytes m = lan::EncodeMembers(ThreeMembers());
  ASSERT_TRUE(lan::DecodeMembers(m.data(), m.size(), &members));
  EXPECT_EQ(members.lobby, 0x1122334455667788ull);
  EXPECT_EQ(members.owner, 7u);
  EXPECT_EQ(members.takeovers, 0x01020304u);
  ASSERT_EQ(members.members.size(), 3u);
  EXPECT_EQ(members.members[1].user, 9u);
  EXPECT_EQ(members.members[1].ipv4, 0x0100007Fu);
  EXPECT_EQ(members.members[1].port, 47521);
  EXPECT_EQ(members.members[1].persona, "\xE3\x81\x82");
  // Little-endian, kind first: the lobby id's low byte follows the kind.
  EXPECT_EQ(m[0], static_cast<unsigned char>(MessageKind::Members));
  // The low byte of 0x1122334455667788 is 0x88. All eight bytes differ, so a wrong byte order
  // cannot go unnoticed.
  EXPECT_EQ(m[1], 0x88);

  lan::Answer answer;
  const Bytes a = lan::EncodeAnswer(AnAnswer());
  ASSERT_TRUE(lan::DecodeAnswer(a.data(), a.size(), &answer));
  EXPECT_EQ(answer.nonce, 0xDEADBEEFu);
  EXPECT_EQ(answer.port, 47523);
  EXPECT_EQ(answer.takeovers, 3u);
  lan::Query query;
  const Bytes q = lan::EncodeQuery({0x5C0E1, 5, 0x1122334455667788ull});
  ASSERT_TRUE(lan::DecodeQuery(q.data(), q.size(), &query));
  EXPECT_EQ(query.lobby, 0x1122334455667788ull);
  EXPECT_EQ(query.nonce, 5u);
  EXPECT_EQ(answer.data, AnAnswer().data);
  EXPECT_TRUE(lan::IsSearchDatagram(a.data(), a.size()));

  // 1536 bytes is the largest packet accepted; the hostile cases show 1537 refused.
  const Bytes full(1536, 0xAB);
  lan::PacketMessage packet;
  const Bytes p = lan::EncodePacket(2, full.data(), full.size());
  ASSERT_TRUE(lan::DecodePacket(p.data(), p.size(), &packet));
  EXPECT_EQ(packet.channel, 2);
  EXPECT_EQ(packet.bytes, full);
  lan::PacketMessage empty;
  // A null pointer is allowed with size 0, and the empty packet still decodes as a message of its
  // own.
  const Bytes e = lan::EncodePacket(0, nullptr, 0);
  ASSERT_TRUE(lan::DecodePacket(e.data(), e.size(), &empty));
  EXPECT_TRUE(empty.bytes.empty());
}

TEST(LanWire, EveryCutAndEveryExtraByteIsRefused) {
  for (const Decoder& d : Decoders()) {
    SCOPED_TRACE(d.name);
    // Without this, a decoder that refused everything would pass the checks below.
    ASSERT_TRUE(d.decode(d.valid));
    // A packet's bytes run to the end of the message, so only its header can be cut.
    const std::size_t shortest = std::string(d.name) == "packet" ? 2 : d.valid.size();
    // Tries each proper prefix, the empty one included. For a packet these are lengths 0 and 1,
    // since kind and channel take one byte each and a packet with no payload is valid.
    for (std::size_t n = 0; n < shortest; ++n) EXPECT_FALSE(d.decode(Bytes(d.valid.begin(), d.valid.begin() + n))) << n;
    if (std::string(d.name) != "packet") {
      Bytes longer = d.valid;
      // A decoder must use up the message exactly; one byte left over is enough to refuse it.
      longer.push_back(0);
      EXPECT_FALSE(d.decode(longer));
    }
  }
}

TEST(LanWire, HostileFieldsAreRefused) {
  struct Case {
    const char* what;
    // Called inside the loop, so the bytes are built under the case's trace. Some of these lambdas
    // hold references to the helpers below, so the table must not outlive this test body.
    std::function<Bytes()> make;
    std::function<bool(const Bytes&)> decode;
  };
  const auto members = [](const Bytes& b) {
    lan::Members m;
    return lan::DecodeMembers(b.data(), b.size(), &m);
  };
  const auto data = [](const Bytes& b) {
    lan::DataMessage m;
    return lan::DecodeLobbyData(b.data(), b.size(), &m);
  };
  const auto hello = [](const Bytes& b) {
    lan::Hello m;
    return lan::DecodeHello(b.data(), b.size(), &m);
  };
  const auto packet = [](const Bytes& b) {
    lan::PacketMessage m;
    return lan::DecodePacket(b.data(), b.size(), &m);
  };
  // The user is set because a greeting from user 0 is refused by itself, which would hide the
  // persona's fault. The UTF-8 cases sit just past what is legal: C0 AF spells "/" in two bytes,
  // ED A0 80 is U+D800, and F4 90 80 80 is U+110000. The zero byte case needs the explicit length
  // 3, or the string would end at "a".
  const auto with_persona = [](const std::string& persona) {
    lan::Hello h;
    h.user = 5;
    h.persona = persona;
    return lan::EncodeHello(h);
  };
  // A data message whose body is written by hand.
  const auto raw_data = [](std::vector<std::pair<std::string, std::string>> pairs, int count) {
    lan::WireWriter w;
    w.U8(static_cast<std::uint8_t>(MessageKind::LobbyData));
    w.U64(42);
    // The count is written as given, whatever the number of pairs, so a case can claim 2 and send
    // 1.
    w.U8(static_cast<std::uint8_t>(count));
    for (const auto& [k, v] : pairs) {
      w.String(k);
      w.String(v);
    }
    return w.bytes();
  };
  const std::vector<Case> cases = {
      {"five members",
       [] {
         // The writer never writes more than four; a hostile sender does.
         lan::WireWriter w;
         w.U8(static_cast<std::uint8_t>(MessageKind::Members));
         w.U64(42);
         w.U8(2);
         w.U8(4);
         w.U64(1);
         w.U8(5);
         for (std::uint64_t user = 1; user <= 5; ++user) {
           w.U64(user);
           w.Ipv4(0);
           w.U16(1);
           w.String("");
         }
         return w.bytes();
       },
       members},
      {"more members than the lobby holds",
       [] {
         lan::Members m = ThreeMembers();
         m.max_members = 2;
         return lan::EncodeMembers(m);
       },
       members},
      {"an owner who is not a member",
       [] {
         lan::Members m = ThreeMembers();
         m.owner = 99;
         return lan::EncodeMembers(m);
       },
       members},
      {"a member twice",
       [] {
         lan::Members m = ThreeMembers();
         // Repeats the id of members[1]; the owner stays valid.
         m.members[2].user = 9;
         return lan::EncodeMembers(m);
       },
       members},
      {"a member of id 0",
       [] {
         lan::Members m = ThreeMembers();
         m.members[2].user = 0;
         return lan::EncodeMembers(m);
       },
       members},
      {"a persona with a zero byte", [&] { return with_persona(std::string("a\0b", 3)); }, hello},
      {"a persona cut inside a character", [&] { return with_persona("ab\xE3\x81"); }, hello},
      {"an overlong form", [&] { return with_persona("\xC0\xAF"); }, hello},
      {"a surrogate", [&] { return with_persona("\xED\xA0\x80"); }, hello},
      {"a code point past U+10FFFF", [&] { return with_persona("\xF4\x90\x80\x80"); }, hello},
      {"a persona of 64 bytes",
       [] {
         // The writer cuts names to 63 bytes; a hostile sender does not.
         Bytes b = lan::EncodeHello([] {
           lan::Hello h;
           h.user = 5;
           h.persona = std::string(63, 'a');
           return h;
         }());
         // The persona comes last, so the final 64 bytes are its length byte and 63 letters.
         // Raising that byte to 64 and adding one letter keeps the message consistent, leaving the
         // name's length as the reason to refuse it.
         b[b.size() - 64] = 64;
         b.push_back('a');
         return b;
       },
       hello},
      {"a greeting from user 0", [] { return lan::EncodeHello(lan::Hello{}); }, hello},
      {"a key twice",
       [&] {
         return raw_data({{"op", "1"}, {"op", "0"}}, 2);
       },
       data},
      {"an empty key",
       [&] {
         return raw_data({{"", "1"}}, 1);
       },
       data},
      {"a key of 32 bytes",
       [&] {
         return raw_data({{std::string(32, 'k'), "1"}}, 1);
       },
       data},
      {"more pairs counted than sent",
       [&] {
         return raw_data({{"op", "1"}}, 2);
       },
       data},
      {"33 pairs",
       [&] {
         std::vector<std::pair<std::string, std::string>> pairs;
         // The keys k0 to k32 are distinct, so the duplicate rule cannot be what refuses them.
         for (int i = 0; i < 33; ++i) pairs.emplace_back("k" + std::to_string(i), "v");
         return raw_data(pairs, 33);
       },
       data},
      {"more than 2048 bytes of data",
       [&] {
         std::vector<std::pair<std::string, std::string>> pairs;
         // Nine pairs of a 2-byte key and a 250-byte value make 2268 bytes, while eight would make
         // 2016. The pair count and each value stay within their own limits, so the total is what
         // is tested.
         for (int i = 0; i < 9; ++i) pairs.emplace_back("k" + std::to_string(i), std::string(250, 'v'));
         return raw_data(pairs, 9);
       },
       data},
      {"a packet on channel 4",
       [] {
         // One past channel 3, which the decoder table uses in its valid packet.
         return Bytes{static_cast<unsigned char>(MessageKind::Packet), 4, 1};
       },
       packet},
      {"a packet of 1537 bytes",
       [] {
         const Bytes big(1537, 1);
         return lan::EncodePacket(0, big.data(), big.size());
       },
       packet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.decode(c.make()));
  }
  // Guards against a check that refuses all text beyond ASCII: a 4-byte character, 4 plain bytes
  // and a 3-byte character make the 11 bytes given.
  EXPECT_TRUE(lan::IsValidText("\xF0\x9F\x98\x80 ok \xE3\x81\x82", 11));
}

TEST(LanWire, DataFitsWhatAMessageCarries) {
  // 255 bytes is the longest value that fits, and 256 is refused. The limits match the decoder's,
  // so data passed here can be sent and read.
  EXPECT_TRUE(lan::DataFits({{"op", "1"}, {"hn", std::string(255, 'n')}}));
  EXPECT_FALSE(lan::DataFits({{"hn", std::string(256, 'n')}}));
  EXPECT_FALSE(lan::DataFits({{std::string(32, 'k'), "1"}}));
  // The byte FF occurs nowhere in valid UTF-8.
  EXPECT_FALSE(lan::DataFits({{"hn", "\xFF"}}));
  lan::LobbyData many;
  for (int i = 0; i < 33; ++i) many["k" + std::to_string(i)] = "v";
  EXPECT_FALSE(lan::DataFits(many));
}

TEST(LanWire, SearchHostsSplitOnCommasAndSpaces) {
  EXPECT_EQ(online::SplitSearchHosts("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
  // Runs of separators give no empty entries, and a port stays attached to its host.
  EXPECT_EQ(online::SplitSearchHosts(" 10.0.0.2:47521, host ,,b"),
            (std::vector<std::string>{"10.0.0.2:47521", "host", "b"}));
  EXPECT_TRUE(online::SplitSearchHosts("").empty());
}
