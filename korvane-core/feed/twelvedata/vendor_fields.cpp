#include "korvane-core/feed/twelvedata/vendor_fields.h"

#include <fmt/format.h>
#include <cstring>

#include "korvane-core/kit/json_writer.h"

namespace korvane::twelvedata {

size_t field_index(std::span<const std::string_view> names, std::string_view key) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  return names.size();
}

size_t field_index_bytes(std::span<const std::string_view> names, std::span<const uint8_t> key) {
  return field_index(names, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

Figure raw_in_array(kit::RecordReader& r, std::string_view key) {
  if (r.array_form()) return r.field_with(key, kit::raw_field);
  return raw(r, key);
}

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

void append_text_object(std::string& out, std::span<const std::string_view> keys,
                        std::span<const std::string* const> values) {
  out.push_back('{');
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out.push_back(',');
    kit::append_json_string(out, keys[i]);
    out.push_back(':');
    if (values[i])
      kit::append_json_string(out, *values[i]);
    else
      out += "null";
  }
  out.push_back('}');
}

}  // namespace korvane::twelvedata
