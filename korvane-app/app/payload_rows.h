#pragma once
// The rows of "saved_themes" and "chart_templates": a record of the user's kept whole as a
// payload under its id and name. Loads ask for {id, name, payload}; saves add the owner.
#include <expected>
#include <string>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/row_fields.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::app {

struct PayloadRow {
  kit::Uuid id;
  std::string name;
  kit::JsonValue payload;
};

}  // namespace korvane::app

KORVANE_ROW_FIELDS(korvane::app::PayloadRow, "PayloadRow") {
  v(column("id"), row.id), v(column("name"), row.name), v(column("payload"), row.payload);
}

namespace korvane::app {

// Why a row was not read: a column lacks or is not of its kind, or the id is no UUID.
struct PayloadRowRefusal {
  bool bad_uuid = false;
  std::string text;  // the UUID reader's reason
};

// A row as an object, or an array of exactly its columns; the id and name must be texts.
std::expected<PayloadRow, PayloadRowRefusal> read_payload_row(const kit::JsonValue& row);
// The saved form: the row's columns and the owner's "user_id".
kit::JsonValue payload_row_body(const PayloadRow& row, const kit::Uuid& user_id);

}  // namespace korvane::app
