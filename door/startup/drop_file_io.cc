#include "door/startup/drop_file_io.h"

#include "common/file_names.h"

namespace freqhaven {

DropFileBytes ReadDropFileBytes(const std::string& path) {
  const std::string found = FindFileNoCase(path);
  return DropFileBytes{found, ReadFileBytes(found, kDropFileByteLimit)};
}

}  // namespace freqhaven
