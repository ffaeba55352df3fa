/*
 * Scans the arguments in order and answers the first help or version word, leaving `status`
 * untouched when there is none.
 */
#include "common/help_words.h"

#include <cstdio>
#include <cstring>

#ifndef FREQHAVEN_VERSION
#error "the version (FREQHAVEN_VERSION) comes from the project in CMakeLists.txt"
#endif

namespace freqhaven {

bool AnswerHelpWords(int argc, char** argv, const char* program, const char* usage, int& status) {
  for (int i = 1; i < argc; ++i) {
    const bool help = std::strcmp(argv[i], "--help") == 0;
    const bool version = std::strcmp(argv[i], "--version") == 0;
    if (!help && !version) continue;
    if (help) {
      std::fputs(usage, stdout);
    } else {
      std::printf("%s %s\n", program, FREQHAVEN_VERSION);
    }
    // Output may still sit in the buffer, so the flush is what brings a failed write to light in
    // time for the status.
    status = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    return true;
  }
  return false;
}

}  // namespace freqhaven
