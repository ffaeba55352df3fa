// FREQHAVEN_CALLER_CHARSET=auto, the default without a BBS: the door asks
// the caller's terminal (pyte, speaking UTF-8 or code page 437, or one that
// never answers) and speaks its character set from the first screen on,
// with nothing of the question left on the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_node.h"
#include "tests/support/one_call_server.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

TEST(CharsetProbeTest, UtfEightAndCodePageTerminalsAreFoundAndASilentOneIsCodePage) {
  struct Case {
    const char* terminal;
    const char* charset;
  } cases[] = {{"utf8", "utf8"}, {"cp437", "cp437"}, {"silent", "cp437"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    NodeDirectory node(RecordLine("146.5200", "Calling"), {.remoteCaller = false});
    const pid_t terminal = Spawn({.argv = {"/usr/bin/python3", SourceDir() + "/tests/support/answering_terminal.py",
                                           c.terminal, "caf\u00e9 lee", BuildDir() + "/door/freqhaven", "--standalone"},
                                  .workDir = node.path,
                                  .env = {{"FREQHAVEN_COM1", "stdio"}, {"FREQHAVEN_CALLER_CHARSET", ""}},
                                  .outFile = node.File("screens.txt"),
                                  .errFile = node.File("screens.txt")});
    EXPECT_EQ(WaitGuarded(terminal, 30000), 0);
    const std::string screens = ReadFile(node.File("screens.txt"));
    const size_t prompt = screens.find("prompt\n"), title = screens.find("title\n");
    ASSERT_NE(prompt, std::string::npos) << screens;
    ASSERT_NE(title, std::string::npos) << screens;
    // The probe is gone before the prompt: neither é nor its two CP437 glyphs.
    const std::string atPrompt = screens.substr(prompt, title - prompt);
    for (const char* left : {"\u00e9", "\u251c", "\u2310", "[6n"}) EXPECT_EQ(atPrompt.find(left), std::string::npos) << left;
    EXPECT_NE(atPrompt.find("\nYour name:"), std::string::npos) << atPrompt;
    // The title's block characters right on the terminal's own set.
    EXPECT_NE(screens.find("\u2588\u2588\u2588", title), std::string::npos) << screens.substr(title);
    // The name is stored as code page 437 (130) and logged as UTF-8.
    const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
    EXPECT_NE(log.find(" Caf\u00e9 Lee enter standalone line stdio speed - colour on charset " + std::string(c.charset) +
                       "\n"),
              std::string::npos)
        << log;
  }
}

// PuTTY's plink on rlogin keeps its terminal in line mode: the terminal's
// answer waits in plink's line until the caller's first Enter, long after
// the probe gave up. The title comes in code page 437; the Enter brings the
// answer, which switches the caller to UTF-8: the title is drawn again in
// it and so is the menu, and the answer is no typed text.
TEST(CharsetProbeTest, APlinkRloginCallerOnAUtf8TerminalIsDrawnInUtf8FromItsFirstEnter) {
  NodeDirectory node(RecordLine("146.5200", "Calling"), {.remoteCaller = false});
  OneCallServer host({.argv = {BuildDir() + "/door/freqhaven", "--standalone", "--node=auto", "--line=rlogin:fd:0"},
                      .env = {{"FREQHAVEN_CALLER_CHARSET", ""}},
                      .workDir = node.path});
  const pid_t terminal =
      Spawn({.argv = {"/usr/bin/python3", SourceDir() + "/tests/support/answering_terminal.py", "utf8", "-",
                      "/usr/bin/plink", "-rlogin", "-batch", "-l", "zed", "127.0.0.1", "-P", std::to_string(host.port())},
             .outFile = node.File("screens.txt"),
             .errFile = node.File("screens.txt")});
  EXPECT_EQ(WaitGuarded(terminal, 30000), 0);
  const std::string screens = ReadFile(node.File("screens.txt"));
  const size_t title = screens.find("title\n"), menu = screens.find("menu\n");
  ASSERT_NE(title, std::string::npos) << screens;
  ASSERT_NE(menu, std::string::npos) << screens;
  EXPECT_EQ(screens.substr(title, menu - title).find("\u2588\u2588\u2588"), std::string::npos)
      << "the answer was not late: " << screens;
  EXPECT_NE(screens.find("redrawn yes", menu), std::string::npos) << screens.substr(menu);
  EXPECT_NE(screens.find("\u2554\u2550\u2550\u2550", menu), std::string::npos) << screens.substr(menu);
  // The answer typed nothing: the Enter after it was the pause's.
  EXPECT_EQ(screens.find("[6n", menu), std::string::npos) << screens.substr(menu);
}

}  // namespace
}  // namespace freqhaven::testing
