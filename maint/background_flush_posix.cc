#include "maint/background_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace freqhaven {
namespace {

// How often the writer's progress is looked at between flushes.
constexpr auto kLookEvery = std::chrono::milliseconds(2);
constexpr off_t kPage = 4096;
// How much finished file is handed to the disk at a time.
constexpr off_t kStartEvery = 2 << 20;

}  // namespace

BackgroundFlush::BackgroundFlush(int fd, int deviceFd) : fd_(fd), deviceFd_(deviceFd) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Then the closing fsync does it all, as it would anyway.
  }
}

BackgroundFlush::~BackgroundFlush() { Finish(); }

int BackgroundFlush::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
  return error_;
}

void BackgroundFlush::Run() {
  off_t started = 0;  // the disk has been given the bytes before this
  off_t flushed = 0;  // and has put those before this in its own store
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Whole pages only: the page the writers are in is not done.
    const off_t end = written_.load(std::memory_order_acquire) / kPage * kPage;
    if (end - started < kStartEvery) {
      stop_.wait_for(lock, kLookEvery, [this] { return stopping_; });
      continue;
    }
    lock.unlock();
    int err = 0;
    // The finished bytes handed to the disk (the writers never wait for
    // that), and every kFlushEvery waited for and the disk's cache flushed
    // (a file system that cannot sync a directory flushes at the closing
    // fsync instead).
    if (::sync_file_range(fd_, started, end - started, SYNC_FILE_RANGE_WRITE) != 0) err = errno;
    started = end;
    if (err == 0 && started - flushed >= kFlushEvery) {
      if (::sync_file_range(fd_, flushed, started - flushed,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        err = errno;
      else if (::fsync(deviceFd_) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
      flushed = started;
    }
    lock.lock();
    if (err != 0) {
      error_ = err;
      return;
    }
  }
}

}  // namespace freqhaven
