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
  off_t flushed = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Whole pages only: the page the writers are in is not done.
    const off_t end = written_.load(std::memory_order_acquire) / kPage * kPage;
    if (end - flushed < kFlushEvery) {
      stop_.wait_for(lock, kLookEvery, [this] { return stopping_; });
      continue;
    }
    lock.unlock();
    // The finished bytes onto the disk, then the disk's cache flushed (a
    // file system that cannot sync a directory flushes at the closing
    // fsync instead).
    int err = 0;
    if (::sync_file_range(fd_, flushed, end - flushed,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
      err = errno;
    else if (::fsync(deviceFd_) != 0 && errno != EINVAL && errno != EROFS)
      err = errno;
    lock.lock();
    if (err != 0) {
      error_ = err;
      return;
    }
    flushed = end;
  }
}

}  // namespace freqhaven
