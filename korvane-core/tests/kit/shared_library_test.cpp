// Libraries opened at run time: the first loadable name wins, a missing library or function is
// an error that names it (what a user sees in place of a feature), and deferred opens wait.
#include <gtest/gtest.h>

#include "korvane-core/kit/shared_library.h"

namespace korvane::kit {
namespace {

TEST(SharedLibrary, OpensTheFirstNameThatLoadsAndNamesEveryFailure) {
  auto none = SharedLibrary::open({"libkorvane-missing.so.1", "libkorvane-missing.so.2"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().rfind("cannot load libkorvane-missing.so.1 (", 0), 0u) << none.error();
  EXPECT_NE(none.error().find("libkorvane-missing.so.2"), std::string::npos) << none.error();

  auto math = SharedLibrary::open({"libkorvane-missing.so.1", "libm.so.6"});
  ASSERT_TRUE(math) << math.error();
  EXPECT_EQ(math->name(), "libm.so.6");
}

TEST(SharedLibrary, BindsFunctionsAndKeepsTheFirstMissingOne) {
  auto math = SharedLibrary::open({"libm.so.6"});
  ASSERT_TRUE(math) << math.error();
  double (*cosine)(double) = nullptr;
  math->bind(cosine, "cos");
  ASSERT_TRUE(math->bound());
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);

  double (*first)(double) = nullptr;
  double (*second)(double) = nullptr;
  double (*after)(double) = nullptr;
  math->bind(first, "korvane_no_such_function");
  math->bind(second, "korvane_nor_this_one");
  math->bind(after, "sqrt");
  EXPECT_EQ(first, nullptr);
  EXPECT_NE(after, nullptr);
  ASSERT_FALSE(math->bound());
  EXPECT_EQ(math->bound().error(), "libm.so.6 has no function korvane_no_such_function");
}

TEST(LibraryOpens, WaitersRunOnceWhenAllowedAndAtOnceAfter) {
  int ran = 0;
  defer_library_opens();
  when_library_opens_allowed([&ran] { ++ran; });
  EXPECT_EQ(ran, 0);
  allow_library_opens();
  EXPECT_EQ(ran, 1);
  when_library_opens_allowed([&ran] { ++ran; });
  EXPECT_EQ(ran, 2);
  allow_library_opens();
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace korvane::kit
