// Main-menu choice 2: one frequency and its description appended to the
// shared database; the raised count on the main menu is the confirmation.
#include "door/features/add_frequency.h"

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "door/leaving/activity_log.h"
#include "door/leaving/error_log.h"
#include "door/leaving/error_trap.h"
#include "door/terminal/status_line.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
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

namespace {

static_assert(platform::kMostFieldLength <= kLineLimit, "a field is typed as one line");

// The caller is told why nothing was added, with time to read it before
// the main menu clears the screen.
void TellRefused(DoorContext& ctx, const char* why) {
  PrintLine(ctx, why);
  WaitForReturn(ctx);
}

// The sysop learns of a database readers cannot see new records in from
// ERRORS.DOR too, once a session; its mending is the sysop's.
void NoteHiddenEnd(DoorContext& ctx) {
  if (ctx.session.databaseDamageNoted) return;
  ctx.session.databaseDamageNoted = true;
  try {
    AppendErrorLog(ctx, kBadFileFormat, kStageFeatures, DatabasePath());
    LogErrorLogged(ctx, kBadFileFormat, kStageFeatures, DatabasePath());
  } catch (const RunError&) {
    // The caller was told and the activity log has it: the session goes on.
  }
}

}  // namespace

void AddFrequency(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  DoorSession& s = ctx.session;
  const platform::AddLimits& limits = ctx.addLimits;
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  if (limits.mostAdds >= 0 && s.recordsAdded >= limits.mostAdds) {
    LogActivity(ctx, "add-refused", std::to_string(s.recordsAdded) + " adds in this call (FREQHAVEN_MAX_ADDS)");
    TellRefused(ctx, kAddsUsedUp);
    return;
  }
  PrintText(ctx, "  Frequency: ");
  const std::string frequency = CleanField(ReadLine(ctx, limits.mostFieldLength));
  if (frequency.empty()) return;
  PrintLine(ctx, "");
  PrintText(ctx, "Description: ");
  const std::string description = CleanField(ReadLine(ctx, limits.mostFieldLength));
  if (description.empty()) return;
  PrintLine(ctx, "");

  const double value = FrequencyValue(frequency);
  // Written so that a value that is not a number (NaN) is refused too.
  if (!(value >= 0 && value <= kMaxFrequencyValue)) return;

  // A device error dropped by the trap's resume rule leaves the count as
  // it was, in step with the file.
  RunStep(ctx, [&] {
    s.databaseWatch.mostBytes = limits.mostDatabaseBytes;
    // While another node or havensort holds the database, the wait serves
    // the sysop's keys and the watches, and ends on a hang-up or a signal.
    const AppendResult result = AppendRecord(DatabasePath(), FrequencyRecord{frequency, description},
                                             [&ctx](int ms) { DoorPause(ctx, ms); }, &s.databaseWatch);
    switch (result) {
      case AppendResult::kAppended:
        ++s.recordCount;
        ++s.recordsAdded;
        LogRecordAdded(ctx, frequency, description);
        return;
      case AppendResult::kPastCeiling:
        LogAddRefused(ctx, frequency, description,
                      std::string(kDatabaseFileName) + " would pass " +
                          std::to_string(limits.mostDatabaseBytes / (1024 * 1024)) + " MB (FREQHAVEN_MAX_DATABASE_MB)");
        TellRefused(ctx, kDatabaseFull);
        return;
      case AppendResult::kEndMarkInside:
        LogAddRefused(ctx, frequency, description,
                      std::string(kDatabaseFileName) + " has an end-of-file mark at byte " +
                          std::to_string(s.databaseWatch.markOffset) + " with more after it");
        NoteHiddenEnd(ctx);
        TellRefused(ctx, kDatabaseNeedsSysop);
        return;
    }
  });
}

}  // namespace freqhaven
