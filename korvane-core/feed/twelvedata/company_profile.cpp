#include "korvane-core/feed/twelvedata/company_profile.h"

namespace korvane::twelvedata {

std::expected<CompanyProfile, JsonError> json_decode(std::type_identity<CompanyProfile>, const JsonValue& v,
                                                     JsonSource src) {
  // Every value is needed in the array form, so each field is read as a key that may be
  // missing from the object but not from the array.
  kit::RecordReader r(v, src, "CompanyProfile", 17);
  CompanyProfile p;
  p.symbol = text(r, "symbol");
  p.name = text(r, "name");
  p.exchange = text(r, "exchange");
  p.mic_code = text(r, "mic_code");
  p.sector = text(r, "sector");
  p.industry = text(r, "industry");
  p.employees = r.optional_field<uint64_t>("employees");
  p.website = text(r, "website");
  p.description = text(r, "description");
  p.type = text(r, "type");
  p.CEO = text(r, "CEO");
  p.address = text(r, "address");
  p.city = text(r, "city");
  p.zip = text(r, "zip");
  p.state = text(r, "state");
  p.country = text(r, "country");
  p.phone = text(r, "phone");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return p;
}

std::expected<CompanyProfile, JsonError> read_company_profile(std::string_view body) {
  return kit::read_json_text<CompanyProfile>(body);
}

}  // namespace korvane::twelvedata
