// A vendor catalog whose load failed is named with its error in the chart's symbol search, and
// is asked for again once its back-off has passed.
#include <gtest/gtest.h>

#include "korvane-app/chart/toolbar/label_helpers.h"
#include "korvane-app/chart/toolbar/symbol_search_popup.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"

namespace korvane::chart::toolbar {
namespace {

TEST(VendorCatalogFailures, AreShownAndFetchedAgainAfterTheBackOff) {
  twelvedata::VendorCatalogs catalogs;
  EXPECT_TRUE(vendor_catalog_failure_lines(catalogs, ui::Language::English).empty());
  const auto now = kit::Clock::Mono{} + std::chrono::hours(1);
  catalogs.failed["FOREX"] = {"http error: connection refused", 1, now + std::chrono::seconds(5)};
  const auto lines = vendor_catalog_failure_lines(catalogs, ui::Language::English);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front(), "Could not load the forex pairs catalog: http error: connection refused");
  EXPECT_FALSE(twelvedata::begin_vendor_catalog_load(catalogs, "FOREX", now)) << "not before the back-off";
  EXPECT_TRUE(twelvedata::begin_vendor_catalog_load(catalogs, "FOREX", now + std::chrono::seconds(5)));
}

// Without a stock-data key every vendor catalog fails alike: one quiet line in place of four red ones.
TEST(VendorCatalogFailures, AMissingKeyIsOneQuietHint) {
  twelvedata::VendorCatalogs catalogs;
  const auto later = kit::Clock::Mono{} + std::chrono::hours(1);
  for (const char* c : {"STOCK", "ETF", "FOREX", "COMMODITY"})
    catalogs.failed[c] = {twelvedata::TwelvedataError::missing_api_key().to_string(), 1, later};
  VendorCatalogNotices n =
      vendor_catalog_notices(vendor_catalog_failure_lines(catalogs, ui::Language::English), ui::Language::English);
  EXPECT_TRUE(n.failures.empty());
  ASSERT_TRUE(n.key_hint);
  EXPECT_NE(n.key_hint->find("TWELVEDATA_API_KEY"), std::string::npos);
  // A real failure stays red beside the hint.
  catalogs.failed["FOREX"] = {"http error: connection refused", 1, later};
  n = vendor_catalog_notices(vendor_catalog_failure_lines(catalogs, ui::Language::English), ui::Language::English);
  ASSERT_EQ(n.failures.size(), 1u);
  EXPECT_NE(n.failures[0].find("connection refused"), std::string::npos);
  EXPECT_TRUE(n.key_hint);
}

}  // namespace
}  // namespace korvane::chart::toolbar
