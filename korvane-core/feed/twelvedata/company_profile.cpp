#include "korvane-core/feed/twelvedata/company_profile.h"

#include "korvane-core/kit/row_codecs.h"

// Every value is needed in the array form, so each key may be missing from the object but
// not from the array.
KORVANE_ROW_FIELDS(korvane::twelvedata::CompanyProfile, "CompanyProfile") {
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("exchange"), row.exchange),
      v(nullable("mic_code"), row.mic_code), v(nullable("sector"), row.sector), v(nullable("industry"), row.industry),
      v(nullable("employees"), row.employees), v(nullable("website"), row.website),
      v(nullable("description"), row.description), v(nullable("type"), row.type), v(nullable("CEO"), row.CEO),
      v(nullable("address"), row.address), v(nullable("city"), row.city), v(nullable("zip"), row.zip),
      v(nullable("state"), row.state), v(nullable("country"), row.country), v(nullable("phone"), row.phone);
}

namespace korvane::twelvedata {

KORVANE_TWELVEDATA_READ_BY_LIST(CompanyProfile)

std::expected<CompanyProfile, JsonError> read_company_profile(std::string_view body) {
  return kit::read_json_text<CompanyProfile>(body);
}

}  // namespace korvane::twelvedata
