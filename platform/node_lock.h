// Nodes the door chooses itself: node n is taken while this process holds
// an exclusive lock on NODE<n>.LCK in the door's directory. The kernel lets
// go of it however the process ends, even when it is killed, and the
// descriptor is closed in every program the door starts, so no child holds
// a node.
#pragma once

namespace freqhaven::platform {

// The lowest node from 1 to `nodes` that no other process holds, now held
// by this one until it ends; 0 when every one is taken. A lock file that
// cannot be opened or is no regular file (a FIFO, a device) throws
// RunError.
int TakeFreeNode(int nodes);

// Node n's lock file is kNodeLockPrefix, n, kNodeLockSuffix: NODE3.LCK.
inline constexpr const char* kNodeLockPrefix = "NODE";
inline constexpr const char* kNodeLockSuffix = ".LCK";

}  // namespace freqhaven::platform
