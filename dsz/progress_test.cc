// The status line made of sz's messages, fed as sz writes them.
#include "dsz/progress.h"

#include <gtest/gtest.h>

namespace dsz {
namespace {

// One report in ZMODEM's form. The numbers are padded with blanks, which ReadNumber must skip, and
// the CR ends the message, so two of these joined are two reports.
std::string Zmodem(uint64_t sent, uint64_t total) {
  char text[80];
  std::snprintf(text, sizeof text, "Bytes Sent:%7llu/%7llu   BPS:123456   ETA 00:01  \r",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(total));
  return text;
}

TEST(ProgressLineTest, TurnsSzsMessagesIntoOneLine) {
  struct Step {
    std::string bytes;
    double now;
    std::string shown;
  };
  struct Case {
    const char* name;
    ProgressScreen screen;
    std::string protocol;
    // Steps build on each other through one ProgressLine: half a message gives nothing until a
    // later step ends it.
    std::vector<Step> steps;
    std::string last;  // what Finish gives
  } cases[] = {
      {"zmodem on a terminal, redrawn at most four times a second",
       ProgressScreen::kStatusLine, "Zmodem",
       {{"Sending: FREQHAVEN.DAT\n\r", 0, ""},
        {Zmodem(1024, 4000), 0, "\rdsz: Zmodem FREQHAVEN.DAT: 1,024 of 4,000 bytes, 25%\x1b[K"},
        {Zmodem(2048, 4000) + Zmodem(3072, 4000), 0.2, ""},
        {Zmodem(4000, 4000), 0.5,
         "\rdsz: Zmodem FREQHAVEN.DAT: 4,000 of 4,000 bytes, 100%, 7.8 KB/s\x1b[K"},
        {"\n\r\nTransfer complete\n", 0.6, ""}},
       "\rdsz: FREQHAVEN.DAT sent by Zmodem: 4,000 bytes in 0.5 s, 7.8 KB/s\x1b[K\r\n"},
      {"ymodem counts sectors, the padded last one cut to the file",
       ProgressScreen::kStatusLine, "Ymodem",
       {{"Sending: FREQHAVEN.DAT\n\rYmodem sectors/kbytes sent:   0/ 0k\r", 0,
         "\rdsz: Ymodem FREQHAVEN.DAT: 0 of 4,000 bytes, 0%\x1b[K"},
        {"Ymodem sectors/kbytes sent:  32/ 4k\rBytes Sent:   4096   BPS:9 \n", 1,
         "\rdsz: Ymodem FREQHAVEN.DAT: 4,000 of 4,000 bytes, 100%, 3.9 KB/s\x1b[K"},
        {"Sending: \n\rTransfer complete\n", 1, ""}},
       "\rdsz: FREQHAVEN.DAT sent by Ymodem: 4,000 bytes in 1.0 s, 3.9 KB/s\x1b[K\r\n"},
      {"ymodem's closing header: its own count is not the file's, and the file is sent though sz is ended "
       "before its answer",
       ProgressScreen::kSummary, "Ymodem",
       {{"Sending: FREQHAVEN.DAT\n\rYmodem sectors/kbytes sent:   0/ 0k\r", 0, ""},
        {"Ymodem sectors/kbytes sent:  32/ 4k\rBytes Sent:   4096   BPS:9 \n", 1, ""},
        {"Sending: \n\rYmodem sectors/kbytes sent:   0/ 0k\r", 2, ""}},
       "dsz: FREQHAVEN.DAT sent by Ymodem: 4,000 bytes in 1.0 s, 3.9 KB/s\n"},
      {"other messages get lines of their own; a message split between reads",
       ProgressScreen::kStatusLine, "Zmodem",
       {{Zmodem(1024, 4000), 0, "\rdsz: Zmodem FREQHAVEN.DAT: 1,024 of 4,000 bytes, 25%\x1b[K"},
        {"Retry 0: Got", 0.1, ""},
        {" TIMEOUT\r\n", 0.1,
         "\r\x1b[KRetry 0: Got TIMEOUT\r\n"
         "\rdsz: Zmodem FREQHAVEN.DAT: 1,024 of 4,000 bytes, 25%\x1b[K"}},
       "\rdsz: FREQHAVEN.DAT not sent in full by Zmodem: 1,024 of 4,000 bytes\x1b[K\r\n"},
      {"a file or a pipe: the end only", ProgressScreen::kSummary, "Xmodem",
       {{"Sending FREQHAVEN.DAT, 32 blocks: Give your local XMODEM receive command now.\r\n", 0, ""},
        {"Xmodem sectors/kbytes sent:  32/ 4k\r", 2, ""},
        {"\r\nTransfer complete\n", 2, ""}},
       "dsz: FREQHAVEN.DAT sent by Xmodem: 4,000 bytes in 0.0 s\n"},
      {"no sysop's screen: nothing at all", ProgressScreen::kNothing, "Zmodem",
       {{"Sending: FREQHAVEN.DAT\n\r" + Zmodem(4000, 4000) + "sz: an error\r\n", 0, ""}},
       ""},
      {"sz never started", ProgressScreen::kStatusLine, "Zmodem",
       {{"dsz: sz: No such file or directory\n", 0, "\r\x1b[Kdsz: sz: No such file or directory\r\n"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressLine line(c.screen, "FREQHAVEN.DAT", 4000, c.protocol);
    for (const Step& step : c.steps) EXPECT_EQ(line.Feed(step.bytes, step.now), step.shown);
    // Only the Ymodem cases feed a "Sending:" with no name after it, which is what sets
    // batchEnded_.
    EXPECT_EQ(line.BatchEnded(), c.protocol == "Ymodem");
    // Finishing at 2 does not stretch the times shown: the first case still says 0.5 s, the time
    // of its last report.
    EXPECT_EQ(line.Finish(2), c.last);
  }
}

TEST(ProgressLineTest, NeverFillsARowOfANarrowTerminal) {
  // The 60-letter name overruns 40 columns, so Fit must cut the text to 39 characters: the 12 of
  // "dsz: Zmodem " and 27 of the name.
  ProgressLine line(ProgressScreen::kStatusLine, std::string(60, 'F'), 33038383, "Zmodem", 40);
  const std::string shown = line.Feed(Zmodem(1024, 33038383), 0);
  // On a shorter result the size - 4 below would wrap round, so the test stops here.
  ASSERT_GE(shown.size(), 4u);
  // The CR in front and the three bytes of the erase code behind are left out of the comparison.
  EXPECT_EQ(shown.substr(1, shown.size() - 4), ("dsz: Zmodem " + std::string(60, 'F')).substr(0, 39));
}

}  // namespace
}  // namespace dsz
