// The harness door on a telnet socket (telnet:fd:N) the way a BBS hands
// one over: the client's negotiation never reaches the door as keys, and
// byte 255 is doubled on the way out.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "common/codec/telnet_protocol.h"
#include "tests/support/pty_program.h"

namespace freqhaven {
namespace {

using namespace platform::telnet;
using testing::PtyOptions;
using testing::PtyProgram;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(TelnetLinePtyTest, NegotiationStaysOutOfTheKeysAnd255IsDoubled) {
  PtyOptions o;
  o.path = testing::BuildDir() + "/door/terminal/terminal_harness";
  o.line = PtyOptions::LineKind::kSocket;
  o.env = {{"FREQHAVEN_COM1", "telnet:{LINE}"}};
  PtyProgram p(o);
  const std::string offer = platform::TelnetCodec().Offer();
  ASSERT_TRUE(p.ReadUntil("Name? ")) << p.output();
  EXPECT_EQ(p.output().substr(0, offer.size()), offer);

  // A client's answers, its window size and its own requests, around and
  // inside the keys; 255 typed as IAC IAC.
  size_t from = p.output().size();
  p.Write(B({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead, kIac, kWill, kWindowSize,
             kIac, kSb, kWindowSize, 0, 80, 0, 24, kIac, kSe, 'a', kIac, kDo, kTerminalType, 'b', kIac, kIac}));
  ASSERT_TRUE(p.ReadUntil("AB\xff\xff", 5000, from)) << p.output().substr(from);
  // Only the refusal of what the door does not do is answered.
  EXPECT_EQ(p.output().substr(from), B({kIac, kWont, kTerminalType, 'A', 'B', kIac, kIac}));
  // Enter as a telnet client in its default mode sends it.
  p.Write(std::string("\r\0", 2));
  ASSERT_TRUE(p.ReadUntil("You typed: [AB\xff\xff] snoop 0\r\n", 5000, from)) << p.output().substr(from);
  ASSERT_TRUE(p.ReadUntil("Name? ", 5000, p.output().rfind("snoop 0")));
  from = p.output().size();
  p.Write("quit");
  ASSERT_TRUE(p.ReadUntil("QUIT", 5000, from));
  p.Write("\r\n");
  auto st = p.WaitExit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
}

}  // namespace
}  // namespace freqhaven
