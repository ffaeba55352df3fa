/*
 * Runs the line name parser over a table of texts, each with the kind, descriptor, host and port
 * it must give. A row that expects a device must also get its whole text back as the path, prefix
 * included. The text TelnetSocketForm writes is parsed again at the end, so the two functions have
 * to agree.
 */
#include "common/codec/line_form.h"

#include <gtest/gtest.h>

namespace freqhaven::platform {
namespace {

TEST(LineFormTest, EachFormAndMalformedOnesAsDevicePaths) {
  using K = LineForm::Kind;
  // Values a form does not use are expected at LineForm's defaults, so "tcp:host:0" also shows
  // that a refused port leaves no host behind.
  struct {
    const char* where;
    K kind;
    int fd;
    const char* host;
    const char* port;
  } cases[] = {
      {"stdio", K::kStdio, -1, "", ""},
      {"fd:5", K::kFd, 5, "", ""},
      {"telnet:fd:0", K::kTelnetFd, 0, "", ""},
      {"rlogin:fd:3", K::kRloginFd, 3, "", ""},
      {"rlogin:3", K::kDevice, -1, "", ""},
      {"tcp:127.0.0.1:2300", K::kTcp, -1, "127.0.0.1", "2300"},
      {"tcp:bbs.example:23", K::kTcp, -1, "bbs.example", "23"},
      {"tcp:[::1]:2300", K::kTcp, -1, "::1", "2300"},
      {"/dev/ttyS0", K::kDevice, -1, "", ""},
      {"fd:", K::kDevice, -1, "", ""},
      {"fd:5x", K::kDevice, -1, "", ""},
      {"fd:70000", K::kDevice, -1, "", ""},
      {"telnet:5", K::kDevice, -1, "", ""},
      {"tcp:127.0.0.1", K::kDevice, -1, "", ""},
      {"tcp::23", K::kDevice, -1, "", ""},
      {"tcp:host:0", K::kDevice, -1, "", ""},
      {"tcp:host:http", K::kDevice, -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    LineForm f = ParseLineForm(c.where);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.fd, c.fd);
    EXPECT_EQ(f.host, c.host);
    EXPECT_EQ(f.port, c.port);
    if (c.kind == K::kDevice) {
      EXPECT_EQ(f.path, c.where);
    }
  }
  EXPECT_EQ(TelnetSocketForm(7), "telnet:fd:7");
  EXPECT_EQ(ParseLineForm(TelnetSocketForm(7)).kind, K::kTelnetFd);
}

}  // namespace
}  // namespace freqhaven::platform
