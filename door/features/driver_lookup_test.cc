// Where the door finds its protocol driver in a build tree, in an
// installation (bin/ and libexec/freqhaven/) and on PATH.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "door/features/download.h"
#include "door/testing/fake_platform.h"
#include "door/testing/scratch_dir.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::ScratchDir;

TEST(FindProtocolDriverTest, BesideThenLibexecThenPath) {
  struct Case {
    const char* name;
    // libexecExecutable matters only when libexec is true; it sets the mode of the file written
    // there.
    bool beside, libexec, libexecExecutable, onPath;
    const char* found;  // relative to the scratch directory; "" for none
  };
  // The installed row keeps "bin/.." in its result, because the path is joined from pieces and not
  // normalised.
  const Case cases[] = {
      {"all three", true, true, true, true, "bin/dsz"},
      {"installed", false, true, true, true, "bin/../libexec/freqhaven/dsz"},
      {"path only", false, false, false, true, "path/dsz"},
      {"libexec not executable", false, true, false, true, "path/dsz"},
      {"nowhere", false, false, false, false, ""},
  };
  const char* saved = std::getenv("PATH");
  const std::string savedPath = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Made even when it stays empty: "bin/../libexec" resolves only if bin exists.
    std::filesystem::create_directories(dir.path() + "/bin");
    std::filesystem::create_directories(dir.path() + "/path");
    auto driver = [](const std::string& name, bool executable) {
      ScratchDir::Write(name, "#!/bin/sh\nexit 0\n");
      // Mode 0644 has no execute bit for anyone, so the access check refuses it even for root, and
      // the lookup goes on to PATH.
      chmod(name.c_str(), executable ? 0755 : 0644);
    };
    if (c.beside) driver("bin/dsz", true);
    if (c.libexec) driver("libexec/freqhaven/dsz", c.libexecExecutable);
    if (c.onPath) driver("path/dsz", true);
    // PATH is set for every row, so a dsz installed on the machine cannot be found by the
    // "nowhere" row.
    setenv("PATH", ("/nonexistent:" + dir.path() + "/path").c_str(), 1);
    FakeDoor door;
    door.ctx.programDir = dir.path() + "/bin";
    // An empty found means no driver, and then the scratch directory must not be put before it.
    const std::string expected = *c.found ? dir.path() + "/" + c.found : "";
    EXPECT_EQ(FindProtocolDriver(door.ctx), expected);
  }
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
}  // namespace freqhaven
