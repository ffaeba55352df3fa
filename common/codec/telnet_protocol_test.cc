/*
 * Drives TelnetCodec with hand-built byte strings and compares the data, replies and state it
 * yields with exact expected bytes. The first tests pin the opening offer, the answers to client
 * requests, the window report and the output encoding; the later ones carry a codec across State()
 * and FromState() and switch it to transfers. A codec's past decides its answers, so a test first
 * brings it to a starting point with Offer(), Negotiated() or neither. Decode() appends to its two
 * strings, so an expectation covers what has gathered since they were last empty.
 */
#include "common/codec/telnet_protocol.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace freqhaven::platform {
namespace {

using namespace telnet;

// Commands of two bytes: no option byte follows them, so the byte after one is already the
// caller's data.
constexpr int kNop = 241, kGoAhead = 249, kAreYouThere = 246;

// Builds the string byte by byte, so a 0 in the list is kept and does not end it, as it would in a
// plain literal.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::string Offer() {
  // The comparison is exact, so the order of these six three-byte commands is fixed too.
  return B({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead, kIac, kWill, kBinary,
            kIac, kDo, kBinary, kIac, kDo, kWindowSize});
}

TEST(TelnetCodecTest, TheServerOffersEchoGoAheadSuppressionBinaryAndAsksForTheWindow) {
  TelnetCodec codec;
  EXPECT_EQ(codec.Offer(), Offer());
  // Asked once only: a second offer has nothing left to ask.
  EXPECT_EQ(codec.Offer(), "");
  EXPECT_FALSE(codec.LocalEnabled(kEcho));  // not until the client agrees
}

struct DecodeCase {
  const char* name;
  // Decides how a client's DO is read: after the offer, DO ECHO is the answer to WILL ECHO and
  // gets no reply; without it, DO ECHO is a request and gets WILL ECHO.
  bool offered;          // the opening offer went out first
  std::string wire;      // what the client sent
  std::string data;      // what the door reads
  std::string replies;   // what the door answers
};

// Each case runs on the whole input and again one byte per read: a command,
// a subnegotiation or a CR pair split across reads must come out the same.
TEST(TelnetCodecTest, DecodesTheClientsBytesAndAnswersWithoutLoops) {
  // In the unclosed subnegotiation, IAC WILL inside it drops what was gathered and is handled as a
  // command; the client's echo is not wanted, hence DONT ECHO, and "k" is data again. The Enter
  // case gives its length, 15, because it holds a NUL, written \000 so that the digit 3 after it
  // stays a separate character.
  const DecodeCase cases[] = {
      {"the client agrees to all: nothing to answer", true,
       B({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead, kIac, kDo, kBinary, kIac,
          kWill, kBinary, kIac, kWill, kWindowSize}),
       "", ""},
      {"a request repeated after agreement gets no answer", true,
       B({kIac, kDo, kEcho, kIac, kDo, kEcho, kIac, kWill, kBinary, kIac, kWill, kBinary}), "", ""},
      {"a refusal of the offer is not answered; asked again later, agreed once", true,
       B({kIac, kDont, kEcho, kIac, kDo, kEcho, kIac, kDo, kEcho}), "", B({kIac, kWill, kEcho})},
      {"the client's own requests: agreed once, turned off once", false,
       B({kIac, kDo, kEcho, kIac, kDo, kEcho, kIac, kDont, kEcho, kIac, kDont, kEcho, kIac, kWill, kBinary}), "",
       B({kIac, kWill, kEcho, kIac, kWont, kEcho, kIac, kDo, kBinary})},
      {"options the door does not do are refused; a refusal of one that is off is not answered", false,
       B({kIac, kWill, kEcho, kIac, kWill, kTerminalType, kIac, kDo, 99, kIac, kWont, 99, kIac, kDont, 99}), "",
       B({kIac, kDont, kEcho, kIac, kDont, kTerminalType, kIac, kWont, 99})},
      {"commands between typed keys are taken out", true,
       "a" + B({kIac, kDo, kEcho}) + "b" + B({kIac, kNop, kIac, kGoAhead, kIac, kAreYouThere}) + "c", "abc", ""},
      {"subnegotiations are taken out, even holding IAC IAC and SE", true,
       "x" + B({kIac, kSb, kWindowSize, 0, 80, 0, 24, kIac, kSe}) + "y" +
           B({kIac, kSb, kTerminalType, 0, 'X', kIac, kIac, kSe, 'T', kIac, kSe}) + "z",
       "xyz", ""},
      {"a subnegotiation never closed ends at the next command", true,
       B({kIac, kSb, kTerminalType, 1, 'q', kIac, kWill, kEcho}) + "k", "k", B({kIac, kDont, kEcho})},
      {"IAC IAC is byte 255", true, "a" + B({kIac, kIac}) + "b" + B({kIac, kIac, kIac, kIac}),
       "a\xff" "b\xff\xff", ""},
      {"Enter as CR LF or CR NUL is one CR; a bare CR or LF stays", true,
       std::string("1\r\n2\r\0003\r4\n5\r\r\n6", 15), "1\r2\r3\r4\n5\r\r6", ""},
      {"a CR after a command still eats its partner", true, "\r" + B({kIac, kNop}) + "\n!", "\r!", ""},
  };
  for (const DecodeCase& c : cases) {
    for (bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bytewise ? " (a byte per read)" : ""));
      TelnetCodec codec;
      // Only the change of option states matters here; the offer's bytes are not put into
      // `replies`, which must hold answers alone.
      if (c.offered) codec.Offer();
      std::string data, replies;
      // One call per byte makes the codec keep its place between calls; the pieces add up in the
      // same two strings, so both runs share one expectation.
      if (bytewise)
        for (char b : c.wire) codec.Decode(std::string_view(&b, 1), data, replies);
      else
        codec.Decode(c.wire, data, replies);
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(replies, c.replies);
    }
  }
}

TEST(TelnetCodecTest, KeepsTheOptionsAgreedAndTheWindowSize) {
  TelnetCodec codec;
  codec.Offer();
  std::string data, replies;
  // Each size is two bytes, high byte first: 0, 132 is 132 columns and 0, 43 is 43 rows.
  codec.Decode(B({kIac, kDo, kEcho, kIac, kDont, kBinary, kIac, kWill, kBinary, kIac, kWill, kWindowSize, kIac, kSb,
                  kWindowSize, 0, 132, 0, 43, kIac, kSe}),
               data, replies);
  EXPECT_TRUE(codec.LocalEnabled(kEcho));
  EXPECT_FALSE(codec.LocalEnabled(kBinary));
  EXPECT_TRUE(codec.RemoteEnabled(kBinary));
  EXPECT_EQ(codec.windowColumns(), 132);
  EXPECT_EQ(codec.windowRows(), 43);
  // The client turns on what it refused: the door had asked, so it is on.
  codec.Decode(B({kIac, kDo, kBinary}), data, replies);
  // Nothing was cleared since the first Decode(), so this also proves that the agreements, the
  // refusal and the window report went unanswered.
  EXPECT_EQ(replies, B({kIac, kWill, kBinary}));
  EXPECT_TRUE(codec.LocalEnabled(kBinary));
}

TEST(TelnetCodecTest, EncodesDoubling255AndCrOutsideBinary) {
  // Literals are split after \xff where a "b" follows, since b is a hex digit and would join the
  // escape. The last case ends in a CR with nothing after it, which still goes out as CR NUL: nine
  // bytes in all.
  struct Case {
    const char* name;
    bool binary;
    std::string data, wire;
  } cases[] = {
      {"255 doubled, binary", true, "a\xff" "b\xff\xff", "a\xff\xff" "b\xff\xff\xff\xff"},
      {"CR as it is in binary", true, "x\ry\r", "x\ry\r"},
      {"255 doubled before binary is agreed", false, "\xff", "\xff\xff"},
      {"a bare CR is CR NUL outside binary, CR LF stays", false, "a\rb\r\nc\r",
       std::string("a\r\0b\r\nc\r\0", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Negotiated() counts our binary option as agreed; a new codec has it off.
    TelnetCodec codec = c.binary ? TelnetCodec::Negotiated() : TelnetCodec();
    // The leading "=" shows that Encode() appends and leaves earlier output alone.
    std::string wire = "=";
    codec.Encode(c.data, wire);
    EXPECT_EQ(wire, "=" + c.wire);
  }
}

TEST(TelnetCodecTest, ANegotiatedCodecOffersNothingAndAnswersNoRepeat) {
  TelnetCodec codec = TelnetCodec::Negotiated();
  EXPECT_EQ(codec.Offer(), "");
  std::string data, replies;
  codec.Decode(B({kIac, kDo, kEcho, kIac, kWill, kBinary}) + "k", data, replies);
  EXPECT_EQ(data, "k");
  EXPECT_EQ(replies, "");
  EXPECT_TRUE(codec.LocalEnabled(kBinary));
}

// A codec handed over at any point of the client's bytes (a command, a
// subnegotiation or an Enter half-read) goes on exactly as the first would.
TEST(TelnetCodecStateTest, TheStateCarriesEverythingHalfRead) {
  // The second window report holds a doubled 255, so one cut falls between its two IACs; its 132
  // columns must replace the 80 of the first. Other cuts split the CR pairs and the option
  // commands.
  const std::string wire = B({kIac, kDont, kBinary, kIac, kWill, kBinary, kIac, kSb, kWindowSize, 0, 80, 0, 24,
                              kIac, kSe, 'a', '\r', 0, 'b', '\r', '\n', kIac, kIac, kIac, kSb, kWindowSize, 0,
                              132, kIac, kIac, 0, 50, kIac, kSe, kIac, kDo, kEcho, 'c', '\r'}) +
                             B({0, 'd'});
  // Both ends count: a cut at 0 hands over only the pending offer, and one at wire.size() leaves
  // nothing to decode.
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    TelnetCodec first;
    std::string offer = first.Offer(), data, replies;
    first.Decode(std::string_view(wire).substr(0, cut), data, replies);
    std::optional<TelnetCodec> second = TelnetCodec::FromState(first.State());
    ASSERT_TRUE(second) << first.State();
    EXPECT_EQ(second->State(), first.State());
    // Copied before either codec goes on, so both append to the same beginning and whole strings
    // can be compared.
    std::string firstData = data, firstReplies = replies;
    first.Decode(std::string_view(wire).substr(cut), firstData, firstReplies);
    second->Decode(std::string_view(wire).substr(cut), data, replies);
    EXPECT_EQ(data, firstData) << "cut at " << cut;
    EXPECT_EQ(replies, firstReplies) << "cut at " << cut;
    // Catches a difference that has not yet shown in data or replies.
    EXPECT_EQ(second->State(), first.State()) << "cut at " << cut;
    EXPECT_EQ(second->windowColumns(), 132);
    EXPECT_FALSE(second->LocalEnabled(kBinary));
    EXPECT_TRUE(second->RemoteEnabled(kBinary));
  }
}

TEST(TelnetCodecStateTest, TextThatIsNoStateIsRefused) {
  const std::string good = TelnetCodec::Negotiated().State();
  ASSERT_TRUE(TelnetCodec::FromState(good));
  // 65 bytes in hex, one more than the 64 accepted just below, so the limit is pinned from both
  // sides.
  const std::string longSb = "L;R;P4,0,31," + std::string(2 * 65, 'a') + ";C00;W0,0";
  ASSERT_TRUE(TelnetCodec::FromState("L;R;P4,0,31," + std::string(2 * 64, 'a') + ";C00;W0,0"));
  // Most texts break one field of a good state: option 256, option state 4 (kWantYes is 3), parse
  // state 6 (kInSbAfterIac is 5), an odd count of hex digits, capitals in hex, a window size of
  // 65536.
  for (const std::string& text :
       {std::string(), std::string("1"), good + ";", good + "x", std::string("L256=1;R;P0,0,0,;C00;W0,0"),
        std::string("L1=4;R;P0,0,0,;C00;W0,0"), std::string("L1=1,;R;P0,0,0,;C00;W0,0"),
        std::string("L1=1x;R;P0,0,0,;C00;W0,0"), std::string("L;R;P6,0,0,;C00;W0,0"),
        std::string("L;R;P0,256,0,;C00;W0,0"), std::string("L;R;P0,0,0,abc;C00;W0,0"),
        std::string("L;R;P0,0,0,AB;C00;W0,0"), std::string("L;R;P0,0,0,;C02;W0,0"),
        std::string("L;R;P0,0,0,;C0;W0,0"), std::string("L;R;P0,0,0,;C00;W65536,0"),
        std::string("L;R;P0,0,0,;C00;W0,"), std::string("L;R;P0,0,0,;C00;W0,0000001"), longSb,
        good + std::string(TelnetCodec::kStateLimit, ' ')})
    EXPECT_FALSE(TelnetCodec::FromState(text)) << text;
}

// In a transfer the data stay exact: where the client sends binary, CR LF
// and CR NUL pass; where it does not, CR NUL is a CR and CR LF stays.
TEST(TelnetCodecStateTest, ATransferKeepsTheClientsDataExact) {
  const std::string wire = B({'\r', '\n', '\r', 0, '\r', 'x', kIac, kIac, '\r'});
  for (bool binary : {true, false}) {
    TelnetCodec codec = TelnetCodec::Negotiated();
    std::string data, replies;
    // The client withdraws its binary option, so its CRs follow the terminal rules from here on.
    if (!binary) codec.Decode(B({kIac, kWont, kBinary}), data, replies);
    codec.ForTransfer();
    codec.Decode(wire, data, replies);
    // The CR that ended `wire` meets its NUL only in this second call: binary keeps CR NUL LF,
    // otherwise the NUL goes and CR LF remains.
    codec.Decode(B({0, '\n'}), data, replies);
    EXPECT_EQ(data, binary ? wire.substr(0, 6) + B({kIac, '\r', 0, '\n'}) : B({'\r', '\n', '\r', '\r', 'x', kIac, '\r', '\n'}))
        << binary;
  }
}

// A CR the door took as Enter before the hand-over still drops its LF.
TEST(TelnetCodecStateTest, AnEnterHalfReadAtTheHandOverStaysOneKey) {
  TelnetCodec door = TelnetCodec::Negotiated();
  std::string data, replies;
  door.Decode("3\r", data, replies);
  // The client's binary is on, so a transfer would pass this LF as data; it is dropped only
  // because the state text carries the CR already taken as Enter.
  std::optional<TelnetCodec> dsz = TelnetCodec::FromState(door.State());
  ASSERT_TRUE(dsz);
  dsz->ForTransfer();
  // Removes what the first codec read, leaving only the bytes decoded after the hand-over.
  data.clear();
  dsz->Decode("\nC", data, replies);
  EXPECT_EQ(data, "C");
}

}  // namespace
}  // namespace freqhaven::platform
