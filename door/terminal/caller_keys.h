// The caller's terminal may send several keys in one read: a choice and its
// Enter from a fast typist or a paste, a whole line from a telnet client in
// line mode. This cuts what one read brought into the keys it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace freqhaven {

// How many bytes the first key of `bytes` (not empty) takes: one, or a
// whole escape sequence of a cursor or function key (CSI: ESC [ parameters
// and a final byte; SS3: ESC O and one byte). A sequence cut off by the end
// of the read, or broken by a byte that cannot belong to it, ends there.
size_t CallerKeyLength(std::string_view bytes);

// For each byte of `bytes`, whether a key the caller typed may start
// there: not inside what the caller's terminal sent by itself, a telnet
// command (a line of a raw form may still carry one from the client) or a
// reply to a terminal query (a cursor position, a status or device
// attributes report, a window report, a string reply such as a colour's),
// and not at the second byte of IAC IAC, the typed byte 255.
std::vector<bool> TypedKeyStarts(std::string_view bytes);

// `bytes` without what the caller's terminal sent by itself.
std::string TypedBytes(std::string_view bytes);

}  // namespace freqhaven
