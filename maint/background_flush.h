// A file being written, put on the disk in the background as its writer
// finishes stretches of it: a disk whose flush takes time in proportion to
// what was written since the last one (a virtual disk over a host's file)
// then leaves the closing fsync only the tail to wait for, while the
// writing goes on. The closing fsync still decides whether the file is
// safe; this only moves the waiting earlier.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace freqhaven {

class BackgroundFlush {
 public:
  // Starts on `fd`, a file opened for writing; `deviceFd` is any file or
  // directory on the same file system, whose fsync has the disk flush its
  // cache without looking over the file's pages (which the writers are
  // still filling). Without a thread, the closing fsync does it all.
  BackgroundFlush(int fd, int deviceFd);
  // Stops without a word.
  ~BackgroundFlush();
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Every byte before `end` is written and none of them will be written
  // again; each time that grows by kFlushEvery, those bytes are put on the
  // disk and its cache flushed.
  // Writers may tell it out of turn: it keeps the farthest.
  void Written(off_t end) {
    off_t known = written_.load(std::memory_order_relaxed);
    while (end > known && !written_.compare_exchange_weak(known, end, std::memory_order_release)) {
    }
  }

  // Stops; the error number of a sync that failed (a later fsync of the
  // file need not hear of it again), 0 when none did.
  int Finish();

  static constexpr off_t kFlushEvery = 32 << 20;

 private:
  int fd_;
  int deviceFd_;
  std::atomic<off_t> written_{0};
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;

  void Run();
};

}  // namespace freqhaven
