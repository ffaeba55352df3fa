// Writes havensort's sorted file from a PackedOrder: stretches of lines in
// sorted order, each written with one gathered write straight from the
// mapped file, on as many threads as the processors and the file allow.
// The bytes are the same however it is split.
#pragma once

#include <string>

#include "maint/background_flush.h"
#include "maint/packed_order.h"

namespace freqhaven {

// Writes every line of `order` in sorted order to `fd`, a new empty file,
// telling `flush` (when given) how far the file is written as its
// stretches are done; errors are RunErrors naming `what`.
void WritePackedInOrder(int fd, const PackedOrder& order, const std::string& what,
                        BackgroundFlush* flush = nullptr);

}  // namespace freqhaven
