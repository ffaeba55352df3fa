// Finding a program to start: beside the door, or on PATH.
#pragma once

#include <string>

namespace freqhaven::platform {

// Whether `path` is a file this process may run.
bool IsExecutableFile(const std::string& path);

// The first executable `name` in a directory of PATH (the system's default
// path when PATH is unset); empty when there is none. Empty entries (the current directory) are skipped: a node's data
// directory is never a place for programs.
std::string FindOnPath(const std::string& name);

}  // namespace freqhaven::platform
