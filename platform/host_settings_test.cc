/*
 * Sets an environment variable, calls its reader and checks the result, so a reader must see a
 * value changed since its last call. Both tests end by unsetting their variable, since the
 * environment belongs to the whole process and would carry over into later tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/run_error.h"
#include "platform/settings.h"

namespace freqhaven::platform {
namespace {

TEST(Door32SocketSettingTest, AnyCaseEmptyIsAutoAndOtherValuesFail) {
  struct Case {
    const char* value;
    Door32Socket socket;
  } cases[] = {{"", Door32Socket::kAuto},        {"auto", Door32Socket::kAuto}, {"Telnet", Door32Socket::kTelnet},
               {"RAW", Door32Socket::kRaw},      {"raw", Door32Socket::kRaw}};
  for (const Case& c : cases) {
    setenv("FREQHAVEN_DOOR32_SOCKET", c.value, 1);
    EXPECT_EQ(Door32SocketSetting(), c.socket) << c.value;
  }
  unsetenv("FREQHAVEN_DOOR32_SOCKET");
  EXPECT_EQ(Door32SocketSetting(), Door32Socket::kAuto);
  // Starting with a known word is not enough: this must throw, not count as raw.
  setenv("FREQHAVEN_DOOR32_SOCKET", "rawish", 1);
  try {
    Door32SocketSetting();
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kDeviceUnavailable);
  }
  unsetenv("FREQHAVEN_DOOR32_SOCKET");
}

TEST(ActivityLogSettingTest, APathOrOff) {
  unsetenv("FREQHAVEN_LOG");
  ActivityLogSetting log = ReadActivityLogSetting();
  EXPECT_TRUE(log.on);
  EXPECT_EQ(log.path, "");
  setenv("FREQHAVEN_LOG", "/var/log/freqhaven/door.log", 1);
  log = ReadActivityLogSetting();
  EXPECT_TRUE(log.on);
  EXPECT_EQ(log.path, "/var/log/freqhaven/door.log");
  // The word in capitals switches the log off instead of being taken as a path.
  setenv("FREQHAVEN_LOG", "OFF", 1);
  log = ReadActivityLogSetting();
  EXPECT_FALSE(log.on);
  unsetenv("FREQHAVEN_LOG");
}

}  // namespace
}  // namespace freqhaven::platform
