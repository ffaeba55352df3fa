#include "platform/journal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/cp437.h"
#include "platform/private_writer_posix.h"

namespace freqhaven::platform {
namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t more = c >= 0xc2 && c < 0xe0 ? 1 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xf0 && c < 0xf5 ? 3 : 0;
    if (more == 0 || text.size() - i <= more) return false;
    char32_t code = c & (0x3f >> more);
    for (size_t k = 1; k <= more; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      code = code << 6 | (t & 0x3f);
    }
    if ((more == 2 && (code < 0x800 || (code >= 0xd800 && code < 0xe000))) ||
        (more == 3 && (code < 0x10000 || code > 0x10ffff)))
      return false;
    i += more + 1;
  }
  return true;
}

// Standard error for writes that never wait, when it is no socket: a FIFO
// or terminal through a description of the door's own, a file as it is;
// -1 when it might block and cannot be made not to.
int NonBlockingStandardError() {
  static const int fd = [] {
    const int own = OpenPrivateWriter(STDERR_FILENO);
    if (own >= 0) return own;
    struct stat st;
    if (fstat(STDERR_FILENO, &st) != 0) return -1;
    const bool neverBlocks = (fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK) || S_ISREG(st.st_mode) ||
                             (S_ISCHR(st.st_mode) && !isatty(STDERR_FILENO));
    return neverBlocks ? STDERR_FILENO : -1;
  }();
  return fd;
}

}  // namespace

std::string JournalLine(JournalPriority priority, std::string_view text) {
  std::string line = "<" + std::to_string(static_cast<int>(priority)) + ">";
  line += IsUtf8(text) ? std::string(text) : Utf8FromCp437(text);
  line += '\n';
  return line;
}

void WriteJournalLine(JournalPriority priority, std::string_view text) {
  const std::string line = JournalLine(priority, text);
  // journald's stream is a socket: a send that cannot wait.
  if (send(STDERR_FILENO, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 || errno != ENOTSOCK) return;
  const int fd = NonBlockingStandardError();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  }
}

bool StandardErrorIsJournal(const std::string& journalStream) {
  const size_t colon = journalStream.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == journalStream.size()) return false;
  char* end = nullptr;
  const unsigned long long device = std::strtoull(journalStream.c_str(), &end, 10);
  if (end != journalStream.c_str() + colon) return false;
  const unsigned long long inode = std::strtoull(journalStream.c_str() + colon + 1, &end, 10);
  if (*end != '\0') return false;
  struct stat st;
  return fstat(STDERR_FILENO, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

}  // namespace freqhaven::platform
