/*
 * Compares the offer byte for byte with what the caller's line received and checks the colour
 * state each answer leaves behind. It also checks that nothing is sent when one of the conditions
 * for the offer fails.
 */
#include "door/startup/colour_offer.h"

#include <gtest/gtest.h>

#include "door/terminal/dual_output.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

// The colour table must be filled first, as RunSession does at start-up, since the expected bytes
// include the sequences for each colour.
struct OfferDoor : testing::FakeDoor {
  OfferDoor(int colourMode, bool capable, bool on) {
    FillColourTable(ctx.session);
    ctx.session.colourMode = colourMode;
    ctx.session.colourCapable = capable;
    ctx.settings.colourOffer = on;
  }
};

// The typed answer is echoed in upper case, so "y" is expected on the line as "Y".
std::string Upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

// A reset comes before the attributes, so bold or blink from the text before does not carry over.
std::string Colour(const char* sequence) { return std::string("\x1b[0m\x1b[") + sequence + "m"; }

TEST(OfferColourTest, TheOffersBytesAndBothAnswers) {
  const std::string offer =
      Colour("33;40") + "\r\n" +
      Colour("33;40") + "Your color selection mode indicates that in the BBS you prefer plain\r\n" +
      Colour("33;40") + "ASCII text. Color is RECOMMENDED for this game.  You may change to color\r\n" +
      Colour("33;40") + "mode inside this game (affects this game only and this session only)\r\n" +
      Colour("34;40") + "\r\n" +
      Colour("34;40;1") + "Your system is capable of supporting `color' use IF this paragraph is\r\n" +
      Colour("34;40;1") + "a different color than the last  -- or if the question below blinks.\r\n" +
      Colour("34;40") + "\r\n" +
      Colour("37;40;5") + "      Use COLOR (Y/N)? ";
  // Only a lone Y in either case accepts; "YES" counts as a refusal like "N" or an empty line.
  struct {
    const char* answer;
    int colourMode;
  } cases[] = {{"y", 2}, {"Y", 2}, {"N", 1}, {"YES", 1}, {"", 1}};
  for (const auto& c : cases) {
    OfferDoor d(1, true, true);
    d.Enter(c.answer);
    OfferColour(d.ctx);
    EXPECT_EQ(d.line.All(), offer + Upper(c.answer)) << c.answer;
    EXPECT_EQ(d.ctx.session.colourMode, c.colourMode) << c.answer;
    // The offer itself raised the flag to 1, so a 0 here shows that a refusal took it back.
    EXPECT_EQ(d.ctx.session.ansiColourOn, c.colourMode == 2 ? 1 : 0) << c.answer;
  }
}

TEST(OfferColourTest, OnlyWhenOnForAPlainCallerWhoseLineCanCarryColour) {
  struct {
    int colourMode;
    bool capable, on;
  } cases[] = {{0, true, false}, {2, true, true}, {1, false, true}, {0, false, true}};
  // Each case fails one condition only: the setting is off, colour is already on, or the line
  // cannot carry it (with mode 1 and with mode 0).
  for (const auto& c : cases) {
    OfferDoor d(c.colourMode, c.capable, c.on);
    OfferColour(d.ctx);  // no answer is scripted: an offer would run out of script
    EXPECT_EQ(d.line.All(), "");
    EXPECT_EQ(d.ctx.session.colourMode, c.colourMode);
  }
}

}  // namespace
}  // namespace freqhaven
