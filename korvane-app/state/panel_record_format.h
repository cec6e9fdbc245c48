#pragma once
// The shape of a panel kind's stored record in the "panel_settings" section, as the state sees
// it: keys and a normalizer, never the record's type.
#include <expected>
#include <string_view>
#include <utility>

#include "korvane-app/docking/panel_id.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

// How the state reads the panel kinds' own records without knowing them: each kind with a
// stored record gives, through its panel row, its members in this section and its record's
// reader and writer.
using RecordNormalizer = std::expected<kit::JsonValue, kit::JsonError> (*)(const kit::JsonValue&, kit::JsonSource);
struct PanelRecordFormat {
  docking::PanelKind kind = docking::PanelKind::None;
  std::string_view default_key;  // the kind's stored default record; "": none
  std::string_view by_id_key;    // one entry per open panel
  std::string_view entry_name;   // the entry's name in errors ("DomEntry")
  // Reads a stored record and gives it as its writer writes it, so a save writes what the
  // kind's writer would.
  RecordNormalizer normalize = nullptr;
  // The built-in record in its written form: where a stored record has members that do not
  // read, they take their values from it. Null: such a record is set aside whole.
  kit::JsonValue (*builtin)() = nullptr;
};

// A record's reader and writer as a normalizer.
template <auto Read, auto Write>
std::expected<kit::JsonValue, kit::JsonError> normalized_record(const kit::JsonValue& v, kit::JsonSource src) {
  auto r = Read(v, src);
  if (!r) return std::unexpected(std::move(r.error()));
  return Write(*r);
}

}  // namespace korvane::state
