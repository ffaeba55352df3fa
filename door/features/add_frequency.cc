// Main-menu choice 2: one frequency and its description appended to the
// shared database; the raised count on the main menu is the confirmation.
#include "door/features/add_frequency.h"

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "door/leaving/activity_log.h"
#include "door/leaving/error_trap.h"
#include "door/terminal/status_line.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"

namespace freqhaven {

std::string CleanField(std::string_view typed) {
  std::string clean;
  clean.reserve(typed.size());
  for (char c : typed) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"') {
      clean.push_back('\'');
    } else if (byte >= 32) {
      clean.push_back(c);
    }
  }
  return clean;
}

void AddFrequency(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  PrintText(ctx, "  Frequency: ");
  const std::string frequency = CleanField(ReadLine(ctx));
  if (frequency.empty()) return;
  PrintLine(ctx, "");
  PrintText(ctx, "Description: ");
  const std::string description = CleanField(ReadLine(ctx));
  if (description.empty()) return;
  PrintLine(ctx, "");

  const double value = FrequencyValue(frequency);
  // Written so that a value that is not a number (NaN) is refused too.
  if (!(value >= 0 && value <= kMaxFrequencyValue)) return;

  // A device error dropped by the trap's resume rule leaves the count as
  // it was, in step with the file.
  RunStep(ctx, [&] {
    // While another node or havensort holds the database, the wait serves
    // the sysop's keys and the watches, and ends on a hang-up or a signal.
    AppendRecord(DatabasePath(), FrequencyRecord{frequency, description}, [&ctx](int ms) { DoorPause(ctx, ms); });
    ++ctx.session.recordCount;
    LogRecordAdded(ctx, frequency, description);
  });
}

}  // namespace freqhaven
