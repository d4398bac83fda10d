// The atomic file writer: the target is replaced only by a complete file,
// and a save that fails at any step leaves the previous target and no
// temporary file behind.

#include "Util/AtomicFile.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace
{
  size_t EntryCount(const TempDir &dir)
  {
    return size_t(std::distance(std::filesystem::directory_iterator(dir.Root()), std::filesystem::directory_iterator()));
  }

  bool WriteAndCommit(const std::string &path, const std::string &text)
  {
    Util::CAtomicFileWriter writer;
    if (!writer.Open(path))
      return false;
    std::fputs(text.c_str(), writer.Stream());
    return writer.Commit();
  }
}

TEST(AtomicFileReplace, CommitReplacesTheTargetAndLeavesNothingElse)
{
  TempDir dir;
  const std::string path = dir.Path("file.bin");
  ASSERT_TRUE(WriteAndCommit(path, "first"));
  EXPECT_EQ("first", ReadFile(path));
  ASSERT_TRUE(WriteAndCommit(path, "second\n"));
  EXPECT_EQ("second\n", ReadFile(path)) << "written byte for byte";
  EXPECT_EQ(1u, EntryCount(dir));
}

TEST(AtomicFileReplace, AFailedSaveKeepsThePreviousFile)
{
  TempDir dir;
  const std::string path = dir.Path("file.bin");
  WriteFile(path, "previous");

  // A write error noticed by the caller.
  {
    Util::CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    std::fputs("partial", writer.Stream());
    writer.MarkFailed();
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_EQ("previous", ReadFile(path));
  EXPECT_EQ(1u, EntryCount(dir));

  // No commit at all.
  {
    Util::CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    std::fputs("abandoned", writer.Stream());
  }
  EXPECT_EQ("previous", ReadFile(path));
  EXPECT_EQ(1u, EntryCount(dir));
}

TEST(AtomicFileReplace, AFailedReplacementKeepsTheTarget)
{
  TempDir dir;
#ifdef _WIN32
  // A file another program holds open without letting it be deleted cannot
  // be replaced: the move fails and the file keeps its contents.
  const std::string path = dir.Path("file.bin");
  WriteFile(path, "previous");
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_FALSE(WriteAndCommit(path, "new"));
  CloseHandle(held);
  EXPECT_EQ("previous", ReadFile(path));
#else
  // A folder in the target's place cannot be replaced by a file.
  const std::string path = dir.Path("folder");
  std::filesystem::create_directory(path);
  EXPECT_FALSE(WriteAndCommit(path, "new"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
#endif
  EXPECT_EQ(1u, EntryCount(dir)) << "the temporary file is removed";
}

TEST(AtomicFileReplace, ATargetThatMayNotBeWrittenIsNotReplaced)
{
  TempDir dir;
  const std::string path = dir.Path("file.bin");
  WriteFile(path, "previous");
  std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
#ifndef _WIN32
  // The superuser may write any file.
  if (access(path.c_str(), W_OK) == 0)
    GTEST_SKIP() << "Running as the superuser: every file may be written";
#endif
  Util::CAtomicFileWriter writer;
  EXPECT_FALSE(writer.Open(path));
  EXPECT_EQ("previous", ReadFile(path));
  EXPECT_EQ(1u, EntryCount(dir));
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}
