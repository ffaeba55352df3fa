// --help and --version, the two words no BBS passes: each program answers
// them on standard output and ends before it reads or opens anything.
#pragma once

namespace freqhaven {

// When an argument is --help or --version (the first of them counts),
// writes `usage` or "<program> <version>" on standard output, sets `status`
// (0, or 1 when standard output could not be written) and returns true.
bool AnswerHelpWords(int argc, char** argv, const char* program, const char* usage, int& status);

}  // namespace freqhaven
