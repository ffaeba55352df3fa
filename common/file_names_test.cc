/*
 * Checks the search for names without regard to case against real files in a scratch directory.
 * Expected paths carry the spelling on disk, not the one asked for. The cases need a file system
 * that tells upper from lower case.
 */
#include "common/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

class FileNamesTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch_{"file_names_test"};
  const std::string dir_ = scratch_.path;
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
};

TEST_F(FileNamesTest, FindsEachComponentWithoutRegardToCase) {
  mkdir((dir_ + "/Bbs").c_str(), 0755);
  Touch("Bbs/freqhaven.dat");
  EXPECT_EQ(FindFileNoCase(dir_ + "/BBS/FREQHAVEN.DAT"), dir_ + "/Bbs/freqhaven.dat");
  EXPECT_EQ(FindFileNoCase(dir_ + "/bbs/FreqHaven.Dat"), dir_ + "/Bbs/freqhaven.dat");
}

TEST_F(FileNamesTest, ExactSpellingWinsAndMissingFilesKeepTheSystemsSpelling) {
  // Both spellings exist side by side, so each must be found as itself.
  Touch("errors.dor");
  Touch("ERRORS.DOR");
  EXPECT_EQ(FindFileNoCase(dir_ + "/ERRORS.DOR"), dir_ + "/ERRORS.DOR");
  EXPECT_EQ(FindFileNoCase(dir_ + "/errors.dor"), dir_ + "/errors.dor");
  // No spelling of this name exists here, so it comes back unchanged.
  EXPECT_EQ(FindFileNoCase(dir_ + "/FREQHAVEN.DAT"), dir_ + "/FREQHAVEN.DAT");
  mkdir((dir_ + "/Node1").c_str(), 0755);
  EXPECT_EQ(FindFileNoCase(dir_ + "/NODE1/FREQHAVEN.DAT"), dir_ + "/Node1/FREQHAVEN.DAT");
}

TEST_F(FileNamesTest, DatabasePathLooksInTheCurrentDirectory) {
  Touch("FreqHaven.dat");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::string found = DatabasePath();
  // The working directory belongs to the whole process, so it is put back before the result is
  // checked.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(found, "FreqHaven.dat");
}

}  // namespace
}  // namespace freqhaven
