// For the door's unit tests: a fresh temporary directory made the current
// one for the life of the object, with helpers to put files in it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace freqhaven::testing {

class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/freqhaven-unit-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path_ = name;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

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
  std::string path_;
  std::filesystem::path old_;
};

}  // namespace freqhaven::testing
