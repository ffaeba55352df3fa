// A remote session over the fakes for the tests of the caller's time, the
// idle watch and the sysop's keys, with a helper that runs the door until
// it ends.
#pragma once

#include <string>

#include "door/terminal/dual_output.h"
#include "door/testing/fake_platform.h"

namespace freqhaven::testing {

struct SessionDoor : FakeDoor {
  SessionDoor() {
    DoorSession& s = ctx.session;
    FillColourTable(s);
    s.sysopFirstName = "Ann";
    s.callerFirstName = "John";
    s.callerLastName = "Smith";
    s.bbsName = "The Haven";
    s.programTitle = "Freqhaven 1.00";
    s.portOpen = kTrue;
    s.localBackspace = "\x1d \x1d";
    s.remoteBackspace = "\b \b";
    waiter.deliverDuringPauses = true;
    waiter.timePassesWhenIdle = true;
  }
  static size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
  }
};

}  // namespace freqhaven::testing
