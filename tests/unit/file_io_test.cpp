// The folder's files: its claim, what an erase leaves, and new files moved into place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::InTempDir;
using testsupport::readFile;
using testsupport::writeFile;

// One run's claim keeps every other out of the folder until it ends, in this process too.
TEST(FolderClaim, LastsUntilTheRunEnds) {
  InTempDir cwd;
  writeFile("pajek.net", "the first run's");
  auto first = std::make_unique<platform::Folder>();
  EXPECT_TRUE(first->ours());
  {
    platform::Folder second;
    EXPECT_FALSE(second.ours());
    second.erase("pajek.net");
    EXPECT_LT(second.createFresh("pajek.txt"), 0);
    EXPECT_EQ(readFile("pajek.net"), "the first run's");
    EXPECT_FALSE(fs::exists("pajek.txt"));
    platform::NewFile copy(second, "edges2.dbf", 0666);
    EXPECT_LT(copy.fd(), 0);
  }
  first.reset();
  platform::Folder later;
  EXPECT_TRUE(later.ours());
  later.erase("pajek.net");
  EXPECT_FALSE(fs::exists("pajek.net"));
}

// What an erase, a fresh creation and a move into place leave standing under the name.
TEST(FolderFiles, ReadOnlyHeldAndDirectoriesStayLinksGo) {
  InTempDir cwd;
  testsupport::TempDir outside;
  outside.write("victim", "outside");
  platform::Folder folder;

  writeFile("readonly", "kept");
  fs::permissions("readonly", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  writeFile("held", "kept");
  int holder = ::open("held", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  fs::create_directory("folder");
  for (const char* name : {"readonly", "held", "folder"}) {
    SCOPED_TRACE(name);
    folder.erase(name);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_LT(folder.createFresh(name), 0);
    platform::NewFile replacement(folder, name, 0666);
    ASSERT_GE(replacement.fd(), 0);
    EXPECT_FALSE(replacement.commit());
  }
  EXPECT_EQ(readFile("readonly"), "kept");
  EXPECT_EQ(readFile("held"), "kept");
  ::close(holder);

  for (const char* name : {"erased", "created", "moved"}) fs::create_symlink(outside / "victim", name);
  folder.erase("erased");
  EXPECT_FALSE(fs::is_symlink("erased"));
  int fd = folder.createFresh("created");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "new", 3), 3);
  ::close(fd);
  platform::NewFile moved(folder, "moved", 0666);
  ASSERT_TRUE(platform::writeAt(moved.fd(), 0, "new", 3));
  EXPECT_TRUE(moved.commit());
  for (const char* name : {"created", "moved"}) {
    EXPECT_FALSE(fs::is_symlink(name)) << name;
    EXPECT_EQ(readFile(name), "new") << name;
  }
  EXPECT_EQ(outside.read("victim"), "outside");
}

// A new file that is never committed leaves nothing behind, not even under another name.
TEST(FolderFiles, NewFileNotCommittedLeavesNothing) {
  InTempDir cwd;
  platform::Folder folder;
  writeFile("t.dbf", "old");
  {
    platform::NewFile discarded(folder, "t.dbf", 0666);
    ASSERT_TRUE(platform::writeAt(discarded.fd(), 0, "new", 3));
  }
  EXPECT_EQ(readFile("t.dbf"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
