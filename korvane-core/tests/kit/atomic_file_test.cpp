// Whole-file reads and atomic writes: every byte back, sizes around the read's chunk, files
// without a size, and a missing file as an error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "korvane-core/kit/atomic_file.h"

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

TEST(ReadFileBytes, FilesWithoutASizeAreReadToTheirEnd) {
  // /proc files report a size of 0 and still hold text.
  if (!std::filesystem::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";
  auto status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace korvane::kit
