// The settings as the sysop may write them, huge ones too: each lands in
// its range or is refused, so nothing later converts an out-of-range number.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/run_error.h"

namespace freqhaven::platform {
namespace {

// Sets `name` to `value` (unset when null) for one test, and back after.
class ScopedVariable {
 public:
  // Keeps the `name` pointer, not a copy, so the name must outlive the object; the tests pass
  // string literals.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv or unsetenv can invalidate the pointer.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was set but empty from one that was unset, so that each comes back as it
  // was.
  bool had_ = false;
};

TEST(SettingsTest, DszTimesAreHeldToOneSecondToADay) {
  struct {
    const char* value;
    // -1 stands for the setting's own default, 60 for idle and 30 for stall.
    double seconds;  // what both dsz times become
  } cases[] = {
      {nullptr, -1},   {"", -1},          {"abc", -1},        {"0", -1},         {"-5", -1},
      {"nan", -1},     {"1", 1},          {"1.5", 1.5},       {"0.2", 1},        {"86400", 86400},
      {"86401", 86400}, {"2147484", 86400}, {"1e300", 86400}, {"inf", 86400},    {"30s", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Both variables get the same text, so one table checks both; they are put back at the end of
    // each round.
    ScopedVariable idle("FREQHAVEN_DSZ_IDLE_SECONDS", c.value);
    ScopedVariable stall("FREQHAVEN_DSZ_STALL_SECONDS", c.value);
    const DszSettings s = ReadDszSettings();
    EXPECT_DOUBLE_EQ(s.idleSeconds, c.seconds < 0 ? 60 : c.seconds);
    EXPECT_DOUBLE_EQ(s.stallSeconds, c.seconds < 0 ? 30 : c.seconds);
  }
}

// "5x" is off here, although "30s" counts as 30 for the dsz times: idle minutes accept no trailing
// text.
TEST(SettingsTest, IdleMinutesAreOffOrHeldToThreeSecondsToADay) {
  struct {
    const char* value;
    double minutes;
  } cases[] = {
      {"", 0},          {"0", 0},        {"-1", 0},          {"nan", 0},        {"5x", 0},
      {"0.5", 0.5},     {"5", 5},        {"0.001", 0.05},    {"1440", 1440},    {"1441", 1440},
      {"2147484", 1440}, {"1e300", 1440}, {"inf", 1440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Checked directly and then through the environment, so that the parser and the variable
    // ReadDoorSettings reads are both covered.
    EXPECT_DOUBLE_EQ(IdleMinutesValue(c.value), c.minutes);
    ScopedVariable idle("FREQHAVEN_IDLE_MINUTES", c.value);
    EXPECT_DOUBLE_EQ(ReadDoorSettings().idleMinutes, c.minutes);
  }
}

TEST(SettingsTest, AddLimitsDependOnABbsAndRefuseWhatIsNoWholeNumber) {
  // Cleared first, so that the defaults are tested even when the environment running the tests
  // sets these.
  for (const char* name : {"FREQHAVEN_MAX_ADDS", "FREQHAVEN_MAX_FIELD", "FREQHAVEN_MAX_DATABASE_MB"}) unsetenv(name);
  const AddLimits withBbs = ReadAddLimits(false);
  EXPECT_EQ(withBbs.mostAdds, -1);
  // kMostFieldLength written out as a number, so that a change to the constant shows up here.
  EXPECT_EQ(withBbs.mostFieldLength, 131072u);
  EXPECT_EQ(withBbs.mostDatabaseBytes, -1);
  const AddLimits standalone = ReadAddLimits(true);
  EXPECT_EQ(standalone.mostAdds, 50);
  EXPECT_EQ(standalone.mostFieldLength, 255u);
  EXPECT_EQ(standalone.mostDatabaseBytes, 1024LL * 1024 * 1024);
  {
    // Zero is a real limit of no adds, distinct from the -1 that means none was set.
    ScopedVariable adds("FREQHAVEN_MAX_ADDS", "0");
    ScopedVariable field("FREQHAVEN_MAX_FIELD", "131072");
    // Twelve digits, the longest number accepted; its product with a megabyte must not overflow.
    ScopedVariable size("FREQHAVEN_MAX_DATABASE_MB", "999999999999");
    const AddLimits set = ReadAddLimits(true);
    EXPECT_EQ(set.mostAdds, 0);
    EXPECT_EQ(set.mostFieldLength, 131072u);
    EXPECT_EQ(set.mostDatabaseBytes, 999999999999LL * 1024 * 1024);
  }
  struct {
    const char* name;
    const char* value;
  } refused[] = {
      {"FREQHAVEN_MAX_ADDS", "-1"},          {"FREQHAVEN_MAX_ADDS", "5x"},   {"FREQHAVEN_MAX_ADDS", "1e3"},
      {"FREQHAVEN_MAX_ADDS", "1000000000000"}, {"FREQHAVEN_MAX_FIELD", "0"}, {"FREQHAVEN_MAX_FIELD", "131073"},
      {"FREQHAVEN_MAX_DATABASE_MB", " 5"},   {"FREQHAVEN_MAX_DATABASE_MB", "1.5"},
  };
  // Each value fails for its own reason: "1000000000000" has 13 digits, "131073" passes the digit
  // check but exceeds the field maximum, and " 5" has a leading space that a plain std::stoll
  // would skip.
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    ScopedVariable v(c.name, c.value);
    // Caught by hand rather than with EXPECT_THROW, because the error's number is checked too;
    // reaching ADD_FAILURE means the value was accepted.
    try {
      ReadAddLimits(false);
      ADD_FAILURE() << "taken";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kIllegalFunctionCall);
    }
  }
}

TEST(SettingsTest, LoginAndKeepaliveSecondsAreWholeSecondsUpToAnHour) {
  struct {
    const char* value;
    int seconds;  // -1: an error
  } cases[] = {
      {nullptr, 60}, {"", 60},   {"1", 1},   {"3600", 3600}, {"0", -1},
      {"3601", -1},  {"-5", -1}, {"1.5", -1}, {"10s", -1},   {"99999999999", -1},
  };
  // Both settings share one parser and one default, so each case must give the same result for the
  // two. "3600" and "3601" stand on either side of the upper bound.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedVariable login("FREQHAVEN_LOGIN_SECONDS", c.value);
    ScopedVariable keepalive("FREQHAVEN_KEEPALIVE_SECONDS", c.value);
    if (c.seconds < 0) {
      EXPECT_THROW(LoginSecondsSetting(), RunError);
      EXPECT_THROW(KeepaliveSecondsSetting(), RunError);
    } else {
      EXPECT_EQ(LoginSecondsSetting(), c.seconds);
      EXPECT_EQ(KeepaliveSecondsSetting(), c.seconds);
    }
  }
}

// Unset and empty give five minutes here, where ReadDoorSettings would give 0; only a written "0"
// turns the watch off.
TEST(SettingsTest, AStandaloneSessionWatchesIdlenessUnlessTold) {
  struct {
    const char* value;
    double minutes;
  } cases[] = {{nullptr, 5}, {"", 5}, {"0", 0}, {"2", 2}, {"0.5", 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedVariable idle("FREQHAVEN_IDLE_MINUTES", c.value);
    EXPECT_DOUBLE_EQ(StandaloneIdleMinutesSetting(), c.minutes);
  }
}

}  // namespace
}  // namespace freqhaven::platform
