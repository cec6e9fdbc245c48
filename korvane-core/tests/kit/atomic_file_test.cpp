// Whole-file reads and atomic writes: every byte back, sizes around the read's chunk, files
// without a size, and a missing file as an error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/atomic_file.h"
#include "testing/file_kind.h"

namespace korvane::kit {
namespace {

TEST(ReadFileBytes, EveryByteBackAtSizesAroundTheChunk) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvane_read_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                           std::size_t{3'000'001}}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
    const auto path = dir / ("f" + std::to_string(size));
    ASSERT_TRUE(write_file_atomic(path, bytes));
    auto back = read_file_bytes(path);
    ASSERT_TRUE(back) << size;
    EXPECT_TRUE(*back == bytes) << size;
  }
  EXPECT_FALSE(read_file_bytes(dir / "missing"));
  std::filesystem::remove_all(dir);
}

// A text handed over as its pieces: empty ones among them, more pieces than one system call
// takes and a piece of megabytes, all in order.
TEST(WriteFileAtomic, PiecesLandInOrder) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvane_write_pieces_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> texts;
  for (int i = 0; i < 2500; ++i) texts.push_back(i % 7 == 0 ? std::string() : std::string(1 + i % 13, 'a' + i % 26));
  texts.insert(texts.begin() + 1200, std::string(3'000'000, 'z'));
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& t : texts) whole += t;
  ASSERT_TRUE(write_file_atomic(dir / "f", pieces));
  auto back = read_file_bytes(dir / "f");
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == whole);
  ASSERT_TRUE(write_file_atomic(dir / "f", std::span<const std::string_view>()));
  EXPECT_EQ(read_file_bytes(dir / "f").value_or("x"), "");
  std::filesystem::remove_all(dir);
}

// A linked file keeps its link: the save lands in the target, through a chain of links,
// relative or absolute, and the temporary file is made beside the target.
TEST(WriteFileAtomic, SymbolicLinksAreWrittenThrough) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane_write_link_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "config");
  ASSERT_TRUE(write_file_atomic(dir / "real" / "state.json", "old"));
  fs::create_symlink("../real/state.json", dir / "config" / "hop.json");               // relative
  fs::create_symlink(dir / "config" / "hop.json", dir / "config" / "app_state.json");  // absolute, to a link
  fs::create_symlink("../real/new.json", dir / "config" / "dangling.json");            // target not there yet

  for (const char* name : {"app_state.json", "dangling.json"}) {
    const auto link = dir / "config" / name;
    ASSERT_TRUE(write_file_atomic(link, std::string("new ") + name)) << name;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << name;
    EXPECT_EQ(read_file_bytes(link).value_or(""), std::string("new ") + name);
  }
  EXPECT_EQ(read_file_bytes(dir / "real" / "state.json").value_or(""), "new app_state.json");
  EXPECT_EQ(read_file_bytes(dir / "real" / "new.json").value_or(""), "new dangling.json");
  // No temporary file went to the link's folder.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir / "config")) entries += e.path().extension() == ".tmp";
  EXPECT_EQ(entries, 0u);

  // A loop of links is an error, and nothing replaces either link.
  fs::create_symlink("b.json", dir / "config" / "a.json");
  fs::create_symlink("a.json", dir / "config" / "b.json");
  auto looped = write_file_atomic(dir / "config" / "a.json", "x");
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().find("follow link"), std::string::npos) << looped.error();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "config" / "a.json")));
  fs::remove_all(dir);
}

TEST(ReadFileBytes, FilesWithoutASizeAreReadToTheirEnd) {
  // /proc files report a size of 0 and still hold text.
  if (!std::filesystem::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";
  auto status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

// A rename over the name a link ends at would replace a device or a FIFO for every program: the
// link itself goes aside, what it names is left as it was, and the save writes a file instead.
// The device is one the test makes (the same numbers as /dev/zero), so only root runs that case.
TEST(WriteFileAtomic, LinksToWhatIsNoFileAreSetAsideNotWrittenThrough) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane_write_special_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "ends" / "folder");
  ASSERT_EQ(::mkfifo((dir / "ends" / "fifo").c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::mknod((dir / "ends" / "device").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
  struct Case {
    const char* end;
    mode_t kind;
  };
  for (const Case& c : {Case{"fifo", S_IFIFO}, Case{"device", S_IFCHR}, Case{"folder", S_IFDIR}}) {
    SCOPED_TRACE(c.end);
    if (c.kind == S_IFCHR && !root) {
      std::printf("skipped: making a device node needs root\n");
      continue;
    }
    const fs::path end = dir / "ends" / c.end;
    const fs::path link = dir / (std::string(c.end) + ".json");
    fs::create_symlink(end, link);
    struct stat before {};
    ASSERT_EQ(::lstat(end.c_str(), &before), 0);

    auto written = std::async(std::launch::async, [&] { return write_file_atomic(link, "{\"saved\":1}"); });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the write blocked";
    auto done = written.get();
    ASSERT_TRUE(done) << done.error();

    struct stat after {};
    ASSERT_EQ(::lstat(end.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.kind);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    ASSERT_TRUE(done->set_aside);
    EXPECT_EQ(done->set_aside->parent_path(), dir);
    EXPECT_TRUE(done->set_aside->filename().string().starts_with(link.filename().string() + ".not-a-file-"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(*done->set_aside)));
    EXPECT_EQ(fs::read_symlink(*done->set_aside), end);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(read_file_bytes(link).value_or(""), "{\"saved\":1}");

    // The file it now is takes the next save as any file does.
    auto again = write_file_atomic(link, "second");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->set_aside);
    EXPECT_EQ(read_file_bytes(link).value_or(""), "second");
  }
  fs::remove_all(dir);
}

// A FIFO would block the open and a device never ends: both are refused unopened, through a
// link too. The FIFO's read runs aside with a bound, and a writer frees it should it block.
TEST(ReadFileBytes, OnlyRegularFilesAreRead) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane_read_special_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "fifo_link");
  fs::create_symlink("/dev/zero", dir / "zero_link");
  for (const char* name : {"fifo", "fifo_link", "zero_link", "folder"}) {
    SCOPED_TRACE(name);
    auto read = std::async(std::launch::async, [&] { return read_file_bytes(dir / name); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      const int writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the read blocked";
      continue;
    }
    auto bytes = read.get();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, ReadFileError::Kind::not_a_file);
    EXPECT_NE(bytes.error().text.find("not a regular file"), std::string::npos) << bytes.error().text;
  }
  fs::remove_all(dir);
}

// The bound holds for a file's size and for what a read brings past it (a file without a size).
TEST(ReadFileBytes, NoMoreThanTheBytesAllowed) {
  namespace fs = std::filesystem;
  const auto path = fs::temp_directory_path() / ("korvane_read_bound_" + std::to_string(::getpid()));
  ASSERT_TRUE(write_file_atomic(path, std::string(1000, 'x')));
  EXPECT_EQ(read_file_bytes(path, 1000).value_or(""), std::string(1000, 'x'));
  auto over = read_file_bytes(path, 999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, ReadFileError::Kind::too_large);
  fs::remove(path);
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";
  auto status = read_file_bytes("/proc/self/status", 16);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, ReadFileError::Kind::too_large);
}

// Saves killed half-way leave "<name>.<pid>.<n>.tmp"; only those of processes gone are removed.
TEST(RemoveStaleTemporaries, RemovesOnlyTheFilesOfProcessesGone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string gone = std::to_string(child), self = std::to_string(::getpid());

  const auto dir = std::filesystem::temp_directory_path() / ("korvane_stale_tmp_" + self);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto target = dir / "app_state.json";
  ASSERT_TRUE(write_file_atomic(target, "{}"));
  const std::vector<std::string> stale = {"app_state.json." + gone + ".0.tmp", "app_state.json." + gone + ".17.tmp"};
  const std::vector<std::string> kept = {
      "app_state.json." + self + ".3.tmp",  // a save still running
      "other.json." + gone + ".0.tmp",      // another file's
      "app_state.json." + gone + ".tmp",    // not the writer's form
      "app_state.json.x1.0.tmp",           "app_state.json.0.0.tmp", "app_state.json.unreadable-1700000000000",
  };
  for (const auto& names : {stale, kept})
    for (const auto& n : names) ASSERT_TRUE(write_file_atomic(dir / n, "partial"));

  EXPECT_EQ(remove_stale_temporaries(target), stale.size());
  for (const auto& n : stale) EXPECT_FALSE(std::filesystem::exists(dir / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(remove_stale_temporaries(dir / "missing" / "app_state.json"), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvane::kit

namespace korvane::kit {
namespace {

// Appends land at the end, the file made when missing; a FIFO (with a reader waiting or none),
// a device and a folder, named or linked, are refused without a byte written into them.
TEST(AppendFile, AddsAtTheEndAndWritesIntoNothingButAFile) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane_append_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  for (std::string_view piece : {"first ", "second"}) {
    auto log = AppendFile::open(dir / "log");
    ASSERT_TRUE(log) << log.error().text;
    ASSERT_TRUE(log->write(piece));
  }
  EXPECT_EQ(AppendFile::open(dir / "log")->size(), 12u);
  EXPECT_EQ(read_file_bytes(dir / "log").value_or(""), "first second");

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "read_fifo").c_str(), 0600), 0);
  const int reader = ::open((dir / "read_fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink(dir / "read_fifo", dir / "fifo_link");
  fs::create_symlink("/dev/null", dir / "null_link");
  fs::create_symlink("/dev/zero", dir / "zero_link");
  for (const char* name : {"fifo", "read_fifo", "fifo_link", "null_link", "zero_link", "folder"}) {
    SCOPED_TRACE(name);
    const testing::FileKind before = testing::file_kind(dir / name);
    auto opened = std::async(std::launch::async, [&] { return AppendFile::open(dir / name); });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      const int peer = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
      ADD_FAILURE() << "the open blocked";
      opened.wait();
      ::close(peer);
      continue;
    }
    auto log = opened.get();
    if (log) (void)log->write("record");
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error().kind, ReadFileError::Kind::not_a_file);
    EXPECT_TRUE(testing::file_kind(dir / name) == before);
  }
  char got[8];
  EXPECT_LE(::read(reader, got, sizeof got), 0) << "bytes were written into the FIFO";
  ::close(reader);
  fs::remove_all(dir);
}

// Pieces at a place and in order; the size, owner and permissions of the file as opened; and a
// link refused when the caller reads only the file itself.
TEST(ReadableFile, ReadsInPiecesAndRefusesALinkWhenAsked) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane_readable_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_TRUE(write_file_atomic(dir / "f", "0123456789", 0600));
  fs::create_symlink(dir / "f", dir / "link");
  auto file = ReadableFile::open(dir / "link");
  ASSERT_TRUE(file) << file.error().text;
  EXPECT_EQ(file->size(), 10u);
  EXPECT_EQ(file->permissions() & 0777, 0600u);
  EXPECT_EQ(file->owner(), ::geteuid());
  char at[4] = {};
  EXPECT_EQ(file->read_at(6, at, sizeof at).value_or(0), 4u);
  EXPECT_EQ(std::string_view(at, 4), "6789");
  EXPECT_EQ(file->read_at(8, at, sizeof at).value_or(0), 2u);
  char some[3] = {};
  EXPECT_EQ(file->read_some(some, sizeof some).value_or(0), 3u);
  EXPECT_EQ(std::string_view(some, 3), "012");
  EXPECT_EQ(file->read_rest().value_or(""), "3456789");

  auto own = ReadableFile::open(dir / "link", {.follow_links = false});
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().kind, ReadFileError::Kind::not_a_file);
  EXPECT_TRUE(ReadableFile::open(dir / "f", {.follow_links = false}));
  auto missing = ReadableFile::open(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().system_error, ENOENT);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::kit
