// A file being written, synced to the disk in the background as it grows:
// the disk's flush takes time in proportion to what was written since the
// last one, so syncing along the way leaves the closing fsync only the
// tail to wait for, while the writing goes on.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace freqhaven {

class BackgroundFlush {
 public:
  // Starts syncing `fd` (a file opened for writing) each time it has grown
  // by kFlushEvery; without a thread to do it, the closing fsync does it all.
  explicit BackgroundFlush(int fd);
  // Stops without a word: the closing fsync still says whether the file is
  // on the disk.
  ~BackgroundFlush();
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Stops; the error number of a sync that failed (a later fsync of the
  // same descriptor would not hear of it again), 0 when none did.
  int Finish();

  static constexpr off_t kFlushEvery = 32 << 20;

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;

  void Run();
};

}  // namespace freqhaven
