#include "platform/program_search.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace freqhaven::platform {

namespace {

// PATH, or with none set (telnetd -E starts its program so) the system's
// default path, where execvp would look.
std::string SearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

}  // namespace

bool IsExecutableFile(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string FindOnPath(const std::string& name) {
  const std::string path = SearchPath();
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = std::string(dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace freqhaven::platform
