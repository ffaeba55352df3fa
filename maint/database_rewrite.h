// The database file held for havensort's whole run: locked from before the
// count until the sorted file is in place, so that door sessions' appends
// wait and then land in the new file. The rewrite goes through a temporary
// file in the same directory: a failure at any point leaves the old file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/write_all.h"
#include "maint/background_flush.h"

namespace freqhaven {

// The prefix of havensort's temporary files beside the database.
inline constexpr const char* kRewritePrefix = ".FREQHAVEN.DAT.havensort-";

class LockedDatabase {
 public:
  // Opens and locks the file at `path` (never creates it: error 53 when
  // missing or no regular file), then removes temporary files that a killed
  // run left. A lock another program still holds after kLockWaitMs: error
  // 70, nothing done.
  explicit LockedDatabase(const std::string& path);
  ~LockedDatabase();
  LockedDatabase(const LockedDatabase&) = delete;
  LockedDatabase& operator=(const LockedDatabase&) = delete;

  // The whole file, mapped once: its pages are the page cache's own, so
  // nothing is copied and no memory has to be cleared for it.
  // An empty file is not mapped; its view still points somewhere.
  std::string_view Contents() const {
    return bytes_ ? std::string_view(bytes_, size_) : std::string_view("", 0);
  }

  // Lets at least `bytes` of the contents' pages (the whole file when it is
  // smaller) out of this process while other work needs that much memory
  // (they stay in the page cache), and puts them back: the fewer let out,
  // the fewer to put back.
  void SetContentsAside(size_t bytes = SIZE_MAX);
  void TakeContentsBack();

  // Replaces the file with what `writeAll` writes to the file descriptor it
  // is given (use WriteAll), keeping the old file's mode and owner; it tells
  // `flush` how far the new file is written for good, as it goes, so that
  // the disk catches up meanwhile (or never, and the closing fsync waits
  // for it all). The contents are gone once `writeAll` has returned. The
  // lock is released when this object goes.
  void Replace(const std::function<void(int fd, BackgroundFlush& flush)>& writeAll);

 private:
  std::string path_;       // the file as found
  std::string directory_;  // where it really lies
  std::string target_;     // the name to rename over
  int fd_ = -1;
  struct stat stat_ {};
  const char* bytes_ = nullptr;  // the mapping, when the file is not empty
  size_t size_ = 0;
  size_t asideFrom_ = SIZE_MAX;  // the contents from here on are set aside

  void Unmap();
};


}  // namespace freqhaven
