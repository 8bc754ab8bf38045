// main() of the trash tests in the GNUstep build of the Cocoa platform. The
// move goes through the stand-in for Foundation's (over GIO), which reads
// HOME once: it is pointed at a temporary home before any test runs, so the
// real Trash is never touched.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/trash/trash_trees.h"

namespace {

std::filesystem::path gRoot;

}  // namespace

std::filesystem::path trash_tests::scratchFolder() { return gRoot; }
std::filesystem::path trash_tests::trashedItemsFolder() {
  return gRoot / "home/.local/share/Trash/files";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    std::fputs(
        "trash_tests, GNUstep build: each move is the GIO stand-in for Foundation's "
        "trashItemAtURL, so these cases prove our Cocoa file and the stand-in, not "
        "Apple's Trash\n",
        stderr);
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "uk-trash-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  gRoot = std::filesystem::canonical(pattern);
  const std::filesystem::path home = gRoot / "home";
  std::filesystem::create_directories(home / ".local/share");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");

  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(gRoot, ignored);
  return status;
}
