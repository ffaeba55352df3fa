// The caller's terminal may send several keys in one read: a choice and its
// Enter from a fast typist or a paste, a whole line from a telnet client in
// line mode. This cuts what one read brought into the keys it holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace freqhaven {

// How many bytes the first key of `bytes` (not empty) takes: one, or a
// whole escape sequence of a cursor or function key (CSI: ESC [ parameters
// and a final byte; SS3: ESC O and one byte). A sequence cut off by the end
// of the read, or broken by a byte that cannot belong to it, ends there.
size_t CallerKeyLength(std::string_view bytes);

}  // namespace freqhaven
