/*
 * Resolves a path one component at a time, taking the exact spelling where it exists and otherwise
 * searching the directory for a name that differs in case. Each component is looked up under the
 * spelling already found for those before it, so the order from left to right matters. Reading a
 * file's bytes is separate and does no such search.
 */
#include "common/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "common/regular_file.h"
#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {
namespace {

// lstat does not follow a final symbolic link, so a dangling link counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case;
// the first in byte order when several do, so the choice is stable.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  // A directory that cannot be opened gives the same empty result as one without a match.
  if (!d) return "";
  std::string best;
  while (dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      std::string candidate = entry->d_name;
      if (best.empty() || candidate < best) best = candidate;
    }
  }
  closedir(d);
  return best;
}

}  // namespace

std::string FindFileNoCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;

  std::vector<std::string> parts;
  size_t start = 0;
  bool absolute = path[0] == '/';
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    // Empty pieces from leading, doubled or trailing slashes are skipped: "/a//b" gives "a" and
    // "b".
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }

  std::string found = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string next = found + part;
    // "." and ".." are kept as they stand and never searched for.
    if (part != "." && part != ".." && !Exists(next)) {
      std::string match = MatchInDirectory(found, part);
      if (match.empty()) {
        // Not there in any spelling: keep the rest as given.
        for (size_t k = i; k < parts.size(); ++k) {
          found += parts[k];
          if (k + 1 < parts.size()) found += "/";
        }
        return found;
      }
      next = found + match;
    }
    found = next;
    // Keeps `found` ending in a slash while components remain, so the next name can be joined
    // directly.
    if (i + 1 < parts.size()) found += "/";
  }
  return found;
}

std::string ReadFileBytes(const std::string& path, size_t limit) {
  std::string bytes;
  int fd = OpenRegularFile(path, O_RDONLY);
  char buffer[4096];
  while (bytes.size() < limit) {
    // Asks for no more than is still allowed, so the result cannot exceed `limit`.
    const ssize_t n = RetryInterrupted([&] { return read(fd, buffer, std::min(sizeof buffer, limit - bytes.size())); });
    if (n < 0) {
      // Saved first, because close may change errno.
      int err = errno;
      close(fd);
      ThrowErrno(err, path);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

}  // namespace freqhaven
