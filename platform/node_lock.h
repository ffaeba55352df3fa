// Nodes the door chooses itself: node n is taken while this process holds
// an exclusive lock on NODE<n>.LCK in the door's directory. The kernel lets
// go of it however the process ends, even when it is killed, and the
// descriptor is closed in every program the door starts, so no child holds
// a node.
//
// The lock files are the door's own, so they are opened by their own
// spelling: no directory is read, and a start costs the same in a
// directory of ten files or ten thousand.
#pragma once

#include <string>
#include <vector>

namespace freqhaven::platform {

// Node n's lock file is kNodeLockPrefix, n, kNodeLockSuffix: NODE3.LCK.
inline constexpr const char* kNodeLockPrefix = "NODE";
inline constexpr const char* kNodeLockSuffix = ".LCK";

// A lock file in no state to be locked (a FIFO, a directory, a symbolic
// link, dangling or not): its node was passed over.
struct SkippedLockFile {
  std::string name;  // NODE1.LCK
  std::string why;   // "a FIFO"
};

struct NodeChoice {
  int node = 0;  // 0: every node is taken
  // The broken lock files passed over that no start before this one has
  // found since their node was last taken (every one where NODES.MAP is
  // missing): each is noted once, not by every caller.
  std::vector<SkippedLockFile> skipped;
};

// The lowest node from 1 to `nodes` that no other process holds, now held
// by this one until it ends. A lock file that is no regular file is never
// followed, made or waited on: its node is passed over (and named in
// `skipped` the first time). A lock file that cannot be opened or made for
// another reason (the directory not writable) throws RunError.
//
// A lock file removed while its session runs (a sysop cleaning up) does not
// give that node to a second caller: a holder also holds a shared lock on
// byte n of the door's directory, which a newcomer that locks a new
// NODEn.LCK finds and passes the node over.
NodeChoice TakeFreeNode(int nodes);

}  // namespace freqhaven::platform
