// A fast first look at the nodes before their lock files: NODES.MAP in the
// door's directory holds one process-shared robust mutex a node, held by
// the session on that node for its whole life. The kernel lets go of a
// robust mutex when its holder ends however it ends (the next try is told
// its owner died), so a taken node is passed over with one atomic
// instruction instead of three system calls, and a burst of a thousand
// callers costs each about what the first one costs.
//
// It is a hint only: the lock file still decides every node taken. A map
// that cannot be opened, mapped or read (another program's file, a FIFO, a
// file system without shared mappings) is left out, and one removed while
// sessions run is made anew with every node looking free: the lock files
// then answer, as they always did.
#pragma once

namespace freqhaven::platform {

// Node n's hint, where n is from 1 to kMostNodes.
inline constexpr const char* kNodeHintName = "NODES.MAP";

class NodeHint {
 public:
  enum class Look {
    kTaken,    // another session holds the node: pass it over
    kHeld,     // this process now holds the node's hint: try its lock file
    kUnknown,  // no hint for it: try its lock file
  };

  NodeHint();
  ~NodeHint();
  NodeHint(const NodeHint&) = delete;
  NodeHint& operator=(const NodeHint&) = delete;

  Look Hold(int node);
  // A node whose lock file said no: its hint let go again.
  void Release(int node);
  // A broken lock file is noted once, not by every caller that passes it:
  // true for the first start to find node `node`'s broken since it was
  // last taken (always, without a map).
  bool FirstToNote(int node);
  void ClearNote(int node);
  // The node taken: its hint stays held, and mapped, for the process's life.
  void Keep() { keep_ = true; }

 private:
  struct Map;
  Map* map_ = nullptr;
  int held_ = 0;  // the node whose hint this process holds, 0: none
  bool keep_ = false;
};

}  // namespace freqhaven::platform
