// A copy of the door's activity log for the systemd journal: each event on
// standard error as one line behind the journal's priority prefix ("<5>",
// sd-daemon's SD_NOTICE), which journald reads off a service's stream and
// keeps with the unit (journalctl -u 'freqhaven-telnet@*').
#pragma once

#include <string>
#include <string_view>

namespace freqhaven::platform {

// The syslog priorities the door's events are given.
enum class JournalPriority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

// "<N>text\n" on standard error in one write that never waits: a journal
// (or whatever reads standard error) that takes nothing at once misses the
// line, since the activity log file is the record. A text that is not UTF-8
// is read as code page 437, as the door's texts are.
void WriteJournalLine(JournalPriority priority, std::string_view text);

// The bytes WriteJournalLine writes for `text`.
std::string JournalLine(JournalPriority priority, std::string_view text);

// Whether standard error is the stream that `journalStream` (systemd's
// JOURNAL_STREAM, "device:inode") names: a service's stderr connected to
// the journal. False for an empty or malformed value.
bool StandardErrorIsJournal(const std::string& journalStream);

}  // namespace freqhaven::platform
