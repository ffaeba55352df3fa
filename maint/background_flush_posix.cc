#include "maint/background_flush.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace freqhaven {
namespace {

// How often the file's size is looked at between syncs.
constexpr auto kLookEvery = std::chrono::milliseconds(2);

}  // namespace

BackgroundFlush::BackgroundFlush(int fd) : fd_(fd) {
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
  off_t synced = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    struct stat st;
    if (::fstat(fd_, &st) == 0 && st.st_size - synced >= kFlushEvery) {
      lock.unlock();
      const int rc = ::fdatasync(fd_);
      const int err = errno;
      lock.lock();
      if (rc != 0) {
        error_ = err;
        return;
      }
      synced = st.st_size;
      continue;
    }
    stop_.wait_for(lock, kLookEvery, [this] { return stopping_; });
  }
}

}  // namespace freqhaven
