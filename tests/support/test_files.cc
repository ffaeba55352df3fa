/*
 * Moves whole files as raw bytes, edits and cuts strings in memory, and ties a temporary
 * directory's life to an object.
 */
#include "tests/support/test_files.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace freqhaven::testing {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string WithLine(std::string bytes, int n, const std::string& text, const std::string& end) {
  size_t start = 0;
  // Skips n - 1 line endings: in "a\nb\nc" with n = 2, start is 2 and stop is 3, so only "b" is
  // replaced.
  for (int i = 1; i < n; ++i) start = bytes.find(end, start) + end.size();
  const size_t stop = bytes.find(end, start);
  return bytes.replace(start, stop - start, text);
}

std::string Tail(const std::string& text, size_t n) { return text.size() > n ? text.substr(text.size() - n) : text; }

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp fills in the X's inside `name` itself, so `path` is taken only afterwards.
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp " + name + ": " + std::strerror(errno));
  path = name;
}

ScratchDirectory::~ScratchDirectory() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace freqhaven::testing
