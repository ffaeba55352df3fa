#include "common/database/frequency_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/database/field_reader.h"
#include "common/file_lock.h"
#include "common/numeric.h"
#include "common/regular_file.h"
#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kCountChunk = 256 * 1024;
constexpr size_t kSmallTail = 16 * 1024;
constexpr std::align_val_t kPageAlignment{4096};

// A read buffer that starts on a page: copies out of the page cache into a
// buffer a few bytes past a page boundary run several times slower.
struct PageAlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, kPageAlignment); }
};
std::unique_ptr<char[], PageAlignedDelete> PageAlignedBuffer(size_t size) {
  return std::unique_ptr<char[], PageAlignedDelete>(
      static_cast<char*>(::operator new[](size, kPageAlignment)));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Only a regular file is read: a FIFO would block the open, and a device
// such as /dev/zero would be counted or listed without end.
int OpenForReading(const std::string& path) { return OpenRegularFile(path, O_RDONLY); }

// Opens the file for appending and locks it, waiting at most kLockWaitMs
// for another holder. A havensort run that held the lock meanwhile may have
// renamed a new file into place: the line must go there, so check that the
// locked file is still the one at the path. `*opened` is the locked file's
// status, taken with the lock held.
int OpenLockedForAppend(const std::string& path, const LockPause& pause, struct stat* opened) {
  const auto deadline = LockDeadline();
  for (int attempt = 0;; ++attempt) {
    FileDescriptor fd(OpenRegularFile(path, O_RDWR | O_APPEND | O_CREAT));
    if (!LockExclusiveUntil(fd.get(), path, deadline, pause))
      throw RunError(kPermissionDenied, path + ": locked by another program for " +
                                            std::to_string(kLockWaitMs / 1000) + " seconds");
    struct stat named;
    if (::fstat(fd.get(), opened) != 0) ThrowErrno(errno, path);
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened->st_dev &&
        named.st_ino == opened->st_ino)
      return fd.Release();
    if (attempt > 1000) throw RunError(kPathFileAccessError, path + " keeps changing");
  }
}

// Where the data of the file ends, read from `from` (the bytes before it
// known to hold no end-of-file mark) to `size`: at the first end-of-file
// mark when only marks and null bytes follow it (an old editor's end of
// file), otherwise at `size`. `*markInside` is set to the mark's offset when
// other bytes follow it, and stays -1 otherwise.
off_t DataEnd(int fd, off_t from, off_t size, const std::string& path, int64_t* markInside) {
  // What an append of a session that has seen the file reads: the few
  // lines other nodes added since. That is read into the stack; a large
  // buffer from the heap is a map and an unmap of fresh pages, with the
  // database locked meanwhile.
  char small[kSmallTail];
  std::unique_ptr<char[], PageAlignedDelete> large;
  char* buffer = small;
  size_t chunk = sizeof small;
  if (size - from > static_cast<off_t>(sizeof small)) {
    large = PageAlignedBuffer(kCountChunk);
    buffer = large.get();
    chunk = kCountChunk;
  }
  off_t mark = -1;
  for (off_t at = from; at < size;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(chunk, size - at));
    const ssize_t n = RetryInterrupted([&] { return ::pread(fd, buffer, want, at); });
    if (n < 0) ThrowErrno(errno, path);
    if (n == 0) break;  // shortened under us: what is there is all
    const char* p = buffer;
    const char* end = p + n;
    if (mark < 0) {
      const void* hit = std::memchr(p, database::kEndOfFileMark, n);
      if (hit) {
        mark = at + (static_cast<const char*>(hit) - p);
        p = static_cast<const char*>(hit);
      }
    }
    if (mark >= 0) {
      for (; p < end; ++p) {
        if (*p != 0 && static_cast<unsigned char>(*p) != database::kEndOfFileMark) {
          *markInside = mark;
          return size;
        }
      }
    }
    at += n;
  }
  return mark >= 0 ? mark : size;
}

// What must precede the new line so that readers see it, when the data
// ends at `size`: a line end, after a last line without one.
std::string TailPrefix(int fd, off_t size, const std::string& path) {
  if (size <= 0) return {};
  char tail[512];
  const off_t start = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = RetryInterrupted([&] { return ::pread(fd, tail, size - start, start); });
  if (n < 0) ThrowErrno(errno, path);
  if (n != size - start) return {};  // changed under us: leave it
  ssize_t i = n;
  while (i > 0 && tail[i - 1] == 0) --i;
  return i > 0 && tail[i - 1] != '\r' && tail[i - 1] != '\n' ? "\r\n" : "";
}

bool FitsTheFormat(std::string_view field) {
  return field.find_first_of("\"\r\n") == std::string_view::npos;
}

}  // namespace

double FrequencyValue(std::string_view frequencyText) {
  // Nearly every stored frequency is a plain "[-]digits[.digits]" text.
  const char* p = frequencyText.data();
  const char* end = p + frequencyText.size();
  const bool negative = p < end && *p == '-';
  const char* stop;
  double value;
  if (!PlainDecimalValue(p + negative, end, &stop, &value) || stop != end) return NumericValue(frequencyText);
  return negative ? -value : value;
}

void WriteRecord(std::string& out, std::string_view frequency, std::string_view description) {
  out.reserve(out.size() + frequency.size() + description.size() + 7);
  out.push_back('"');
  out.append(frequency);
  out.append("\",\"");
  out.append(description);
  out.append("\"\r\n");
}

void WriteRecord(std::string& out, const FrequencyRecord& record) {
  WriteRecord(out, record.frequency, record.description);
}

struct RecordReader::Impl {
  FileDescriptor fd;
  std::unique_ptr<char[]> buffer;
  database::ByteCursor cursor;
  database::StringSink frequency, description;  // ReadRecordView's, reused
  explicit Impl(int raw)
      : fd(raw),
        buffer(std::make_unique_for_overwrite<char[]>(kReadChunk)),
        cursor(raw, buffer.get(), kReadChunk) {}
};

RecordReader::RecordReader(const std::string& path)
    : impl_(std::make_unique<Impl>(OpenForReading(path))) {
  ::posix_fadvise(impl_->fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

RecordReader::~RecordReader() = default;

FrequencyRecord RecordReader::ReadRecord() {
  if (!impl_) throw RunError(kBadFileNameOrNumber, "the frequency file is closed");
  database::StringSink frequency, description;
  database::ReadField(impl_->cursor, frequency);
  database::ReadField(impl_->cursor, description);
  return FrequencyRecord{std::move(frequency.text), std::move(description.text)};
}

void RecordReader::ReadRecordView(std::string_view& frequency, std::string_view& description) {
  if (!impl_) throw RunError(kBadFileNameOrNumber, "the frequency file is closed");
  std::string_view line;
  if (impl_->cursor.TakeWrittenLine(&frequency, &description, &line)) return;
  impl_->frequency.text.clear();
  impl_->description.text.clear();
  database::ReadField(impl_->cursor, impl_->frequency);
  database::ReadField(impl_->cursor, impl_->description);
  frequency = impl_->frequency.text;
  description = impl_->description.text;
}

bool RecordReader::AtEnd() { return !impl_ || impl_->cursor.Peek() < 0; }

void RecordReader::Close() { impl_.reset(); }

int64_t CountRecords(const std::string& path, AppendWatch* watch) {
  FileDescriptor fd(OpenForReading(path));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  auto buffer = PageAlignedBuffer(kCountChunk);
  database::LineCounter counter;
  int64_t markFree = 0;
  for (;;) {
    const ssize_t n = RetryInterrupted([&] { return ::read(fd.get(), buffer.get(), kCountChunk); });
    if (n < 0) ThrowErrno(errno, path);
    if (n == 0) break;
    if (!counter.Feed(buffer.get(), n)) {
      markFree += static_cast<const char*>(std::memchr(buffer.get(), database::kEndOfFileMark, n)) - buffer.get();
      break;
    }
    markFree += n;
  }
  struct stat st;
  if (watch && ::fstat(fd.get(), &st) == 0) {
    watch->device = st.st_dev;
    watch->inode = st.st_ino;
    watch->markFreeBytes = markFree;
  }
  return counter.Lines();
}

AppendResult AppendRecord(const std::string& path, const FrequencyRecord& record, const LockPause& pause,
                          AppendWatch* watch) {
  if (!FitsTheFormat(record.frequency) || !FitsTheFormat(record.description))
    throw RunError(kIllegalFunctionCall, "a field holds a double quote or a line end");

  AppendWatch once;
  AppendWatch& seen = watch ? *watch : once;
  struct stat st;
  FileDescriptor fd(OpenLockedForAppend(path, pause, &st));
  const bool sameFile = seen.device == static_cast<uint64_t>(st.st_dev) &&
                        seen.inode == static_cast<uint64_t>(st.st_ino) && seen.markFreeBytes <= st.st_size;
  seen.device = st.st_dev;
  seen.inode = st.st_ino;
  seen.markOffset = -1;
  const off_t dataEnd = DataEnd(fd.get(), sameFile ? seen.markFreeBytes : 0, st.st_size, path, &seen.markOffset);
  if (seen.markOffset >= 0) {
    seen.markFreeBytes = seen.markOffset;
    return AppendResult::kEndMarkInside;
  }
  seen.markFreeBytes = dataEnd;
  std::string line = TailPrefix(fd.get(), dataEnd, path);
  WriteRecord(line, record);
  if (seen.mostBytes >= 0 && dataEnd + static_cast<int64_t>(line.size()) > seen.mostBytes)
    return AppendResult::kPastCeiling;
  if (dataEnd < st.st_size && ::ftruncate(fd.get(), dataEnd) != 0) ThrowErrno(errno, path);

  // One write of the whole line; should the disk fill up part way, cut the
  // file back so that no torn line is left for readers.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = RetryInterrupted([&] { return ::write(fd.get(), line.data() + done, line.size() - done); });
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      if (::ftruncate(fd.get(), dataEnd) != 0) {
        // Nothing more can be done; the write's own error is the one to report.
      }
      ThrowErrno(err, path);
    }
    done += n;
  }
  seen.markFreeBytes = dataEnd + static_cast<off_t>(line.size());
  if (::close(fd.Release()) != 0 && errno != EINTR) ThrowErrno(errno, path);
  return AppendResult::kAppended;
}

}  // namespace freqhaven
