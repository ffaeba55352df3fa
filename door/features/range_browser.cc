// Main-menu choice 1: pick a 100 MHz range, list its records page by page.
#include "door/features/range_browser.h"

#include <memory>
#include <optional>

#include "common/cp437.h"
#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "door/features/screen_pieces.h"
#include "door/leaving/activity_log.h"
#include "door/leaving/error_trap.h"
#include "door/terminal/status_line.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Blanks before and after the frequency text so that the point stands in
// column 10; none when the text is not one of the aligned forms.
struct Spacing {
  int before;
  int between;
};
std::optional<Spacing> AlignedSpacing(size_t pointPosition, size_t length) {
  if (pointPosition == 3 && length >= 5 && length <= 7) {
    return Spacing{7, static_cast<int>(15 - length)};
  }
  if (pointPosition == 4 && length >= 6 && length <= 8) {
    return Spacing{6, static_cast<int>(15 - length)};
  }
  return std::nullopt;
}

const std::vector<PictureRow>& RangeMenuBox() {
  static const std::vector<PictureRow> rows = [] {
    auto P = [](int colour, std::string text) { return ColouredPiece{colour, std::move(text)}; };
    const std::string left = Cp437("                       ║");
    const std::string right = Cp437("║");
    std::vector<PictureRow> box = {
        {P(1, Cp437("                       ╔══════════════════════════════╗"))},
        {P(1, left), P(14, "     Freqhaven View Menu "), P(1, "     " + right)},
        {P(1, Cp437("                       ╟──────────────────────────────╢"))},
    };
    for (const FrequencyRange& range : kFrequencyRanges) {
      box.push_back({P(1, left), P(15, std::string("  ") + range.key + ")"), P(2, range.label),
                     P(1, right)});
    }
    box.push_back({P(1, left), P(15, "  Q)"), P(2, "  Quit to Main Menu       "), P(1, right)});
    box.push_back({P(1, Cp437("                       ╚══════════════════════════════╝"))});
    return box;
  }();
  return rows;
}

// A text of blanks, then digits with at most one point and nothing after
// them: its whole part and whether any decimal is not 0. Beyond 15 digits
// a double may round the text up to the next whole number, so those go
// the long way.
struct PlainDecimal {
  int64_t whole = 0;
  bool fraction = false;
};
std::optional<PlainDecimal> ReadPlainDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  PlainDecimal d;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (digits < 15) d.whole = d.whole * 10 + (text[i] - '0');  // longer ones are not used
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      if (text[i] != '0') d.fraction = true;
    }
  }
  if (i != text.size() || digits == 0 || digits > 15) return std::nullopt;
  return d;
}

}  // namespace

bool InsideRange(std::string_view frequencyText, int lowerBound, int upperBound) {
  if (const std::optional<PlainDecimal> d = ReadPlainDecimal(frequencyText)) {
    const bool aboveLower = d->whole > lowerBound || (d->whole == lowerBound && d->fraction);
    return aboveLower && d->whole < upperBound;
  }
  const double value = FrequencyValue(frequencyText);
  return value > lowerBound && value < upperBound;
}

ListedLine LayOutRecord(std::string_view frequencyText, std::string_view description) {
  const std::string_view text = TrimSpaces(frequencyText);
  const size_t point = text.find('.');
  std::optional<Spacing> spacing;
  if (point != std::string_view::npos) spacing = AlignedSpacing(point + 1, text.size());
  if (!spacing) {
    // Any other text starts in column 7; the description starts in column
    // 22 when the text leaves room for it, else one blank after the text.
    const int between = text.size() < 15 ? static_cast<int>(15 - text.size()) : 1;
    spacing = Spacing{6, between};
  }
  ListedLine line;
  line.lead.assign(static_cast<size_t>(spacing->before), ' ');
  line.lead.append(text);
  line.tail.assign(static_cast<size_t>(spacing->between), ' ');
  line.tail.append(description);
  return line;
}

void PrintListHeader(DoorContext& ctx) {
  ctx.session.currentColour = 15;
  PrintLine(ctx, "       Freq          Description");
  PrintLine(ctx, "       ----          -----------");
  ctx.session.currentColour = 2;
}

void ListPageBreak(DoorContext& ctx) {
  PrintLine(ctx, "");
  WaitForReturn(ctx);
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  ctx.session.currentColour = 15;
  PrintListHeader(ctx);
}

void ListRange(DoorContext& ctx, int lowerBound, int upperBound) {
  StageScope stage(ctx, kStageFeatures);
  LogRangeListed(ctx, lowerBound, upperBound);
  std::unique_ptr<RecordReader> reader;
  RunStep(ctx, [&] { reader = std::make_unique<RecordReader>(DatabasePath()); });

  PrintLine(ctx, kFormFeed);
  ctx.session.currentColour = 15;
  PrintListHeader(ctx);
  int pageLines = kHeaderLineCount;

  for (int64_t i = 0; reader && i < ctx.session.recordCount; ++i) {
    // Views into the reader's buffer: most records are passed over, and
    // none of them is copied.
    std::string_view frequency, description;
    RunStep(ctx, [&] { reader->ReadRecordView(frequency, description); });
    if (!InsideRange(frequency, lowerBound, upperBound)) continue;
    const ListedLine line = LayOutRecord(frequency, description);
    PrintText(ctx, line.lead);
    PrintLine(ctx, line.tail);
    if (++pageLines > kPageLineLimit) {
      ListPageBreak(ctx);
      pageLines = kHeaderLineCount;
    }
  }

  PrintLine(ctx, "");
  WaitForReturn(ctx);
  if (reader) RunStep(ctx, [&] { reader->Close(); });
}

void RunRangeMenu(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  for (;;) {
    ctx.session.currentColour = 1;
    PrintLine(ctx, kFormFeed);
    for (const PictureRow& row : RangeMenuBox()) PrintPieces(ctx, row);
    PrintLine(ctx, "");
    ctx.session.currentColour = 2;
    PrintText(ctx, "                              Enter Choice:  ");
    MakeColourCurrent(ctx, 15);
    std::string choice = ReadLine(ctx);
    ctx.session.currentColour = 2;
    if (choice == "Q") return;
    for (const FrequencyRange& range : kFrequencyRanges) {
      if (choice == range.key) {
        ListRange(ctx, range.lowerBound, range.upperBound);
        break;
      }
    }
  }
}

}  // namespace freqhaven
