// Writes havensort's sorted file from a PackedOrder: the lines gathered in
// order into a small buffer and written a buffer at a time, on two threads
// for a big file where two processors are free. The bytes are the same
// however it is split.
#pragma once

#include <string>

#include "maint/packed_order.h"

namespace freqhaven {

// Writes every line of `order` in sorted order to `fd`, a new empty file;
// errors are RunErrors naming `what`.
void WritePackedInOrder(int fd, const PackedOrder& order, const std::string& what);

}  // namespace freqhaven
