// The second hold a door keeps on its node, beside NODEn.LCK's lock: a
// shared lock on byte n of the door's directory itself, taken through an
// open file description of its own (so the kernel drops it however the
// process ends). A sysop can remove a lock file while its session runs,
// but not the directory that holds the database: a caller that then makes
// and locks a new NODEn.LCK still finds byte n held and passes the node
// over.
#pragma once

namespace freqhaven::platform {

class NodeRegister {
 public:
  // The current directory, opened once a start.
  NodeRegister();
  ~NodeRegister();
  NodeRegister(const NodeRegister&) = delete;
  NodeRegister& operator=(const NodeRegister&) = delete;

  // Byte `node` held for this process: false when another process holds it
  // too (this one's hold let go again). On a file system that keeps no
  // such locks the register is left out and every claim is true: the lock
  // file alone decides, as it always has.
  bool Claim(int node);

  // The claimed byte is kept for the rest of the process's life.
  void Keep() { keep_ = true; }

 private:
  void Drop();

  int fd_;
  bool keep_ = false;
};

}  // namespace freqhaven::platform
