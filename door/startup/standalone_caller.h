// A session without a BBS (--standalone): no drop file is read. The caller
// is remote and in colour, the minutes come from the sysop's setting, and
// the name from the rlogin handshake, the command line, or the caller.
#pragma once

#include <string>
#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

// The door's own texts for asking a caller's name.
inline constexpr const char* kNamePrompt = "Your name: ";
inline constexpr const char* kNameNotGiven = "No name given. Goodbye.";
// How many blank answers a caller may give before being shown out.
inline constexpr int kNameAttempts = 3;
// The longest name kept, as the drop files' name fields hold.
inline constexpr size_t kMostNameLength = 25;

// `text` as a caller's name: printable code page 437 only (control bytes
// and DEL dropped), blanks in a row as one, none around it, at most
// kMostNameLength.
std::string CallerNameOf(std::string_view text);

// A door server's "[TAG]name": the tag with its brackets into `tag`, the
// rest returned. Without a leading tag `tag` is empty and `text` returned.
std::string TakeCallerTag(std::string_view text, std::string& tag);

// Fills the caller's fields of a standalone session, asking for the name
// on the line when neither the rlogin handshake nor --caller gave one.
// Three blank answers show the caller out (status 0).
void ReadStandaloneCaller(DoorContext& ctx);

}  // namespace freqhaven
