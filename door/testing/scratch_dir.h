// For the door's unit tests: a scratch directory made the current one for
// the life of the object, with helpers to put files in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_files.h"

namespace freqhaven::testing {

class ScratchDir {
 public:
  ScratchDir() { std::filesystem::current_path(dir_.path); }
  // Leaves before the directory goes.
  ~ScratchDir() { std::filesystem::current_path(old_); }
  const std::string& path() const { return dir_.path; }

  static void Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p(name);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  // A fixture of door/startup/testdata.
  static std::string Fixture(const std::string& name) {
    const char* src = getenv("FREQHAVEN_SOURCE_DIR");
    std::string dir = std::string(src ? src : ".") + "/door/startup/testdata/";
    return Read(dir + name);
  }

 private:
  ScratchDirectory dir_{"freqhaven-unit"};
  std::filesystem::path old_ = std::filesystem::current_path();
};

}  // namespace freqhaven::testing
