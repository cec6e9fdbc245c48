/*
 * Runs a table of addresses through is_openable_web_link, then checks that open_web_link itself
 * turns down an address that is not a web one.
 */
#include "korvane-app/platform/web_link.h"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

TEST(WebLinkTest, OnlyPlainHttpAndHttpsAddressesOpen) {
  struct Case {
    const char* url;
    bool ok;
  };
  // The scheme matches in any case, a host must follow the slashes, and a space or line break is
  // refused.
  const Case cases[] = {
      {"https://example.com/news?id=1", true},
      {"HTTP://example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--flag", false},
      {"-https://example.com", false},
      {"ftp://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_openable_web_link(c.url), c.ok) << c.url;
  EXPECT_FALSE(open_web_link("file:///etc/passwd").has_value());
}

}  // namespace
}  // namespace korvane::platform
