#include "korvane-core/feed/twelvedata/vendor_fields.h"

#include <fmt/format.h>

namespace korvane::twelvedata {

JsonError unplaced(JsonError e, ReadMode mode) {
  if (mode == ReadMode::Buffered) e.pos = {};
  return e;
}

std::expected<void, JsonError> finish_record(kit::RecordReader& r, const JsonValue& v, ReadMode mode,
                                             size_t field_count) {
  auto ok = r.finish();
  if (ok || mode != ReadMode::Buffered) return ok;
  // The buffered value is read element by element, so an over-long array is reported
  // only after every field read well.
  if (v.is_array() && v.size() > field_count && ok.error().message == "trailing characters")
    return std::unexpected(kit::invalid_length(v.size(), fmt::format("{} elements in sequence", field_count)));
  return std::unexpected(unplaced(std::move(ok.error()), mode));
}

}  // namespace korvane::twelvedata
