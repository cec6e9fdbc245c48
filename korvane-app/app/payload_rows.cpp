#include "korvane-app/app/payload_rows.h"

#include "korvane-app/app/payload_mirrors.h"
#include "korvane-app/cloud_sync/table_mirror_impl.h"

#include <vector>

#include "korvane-core/kit/row_io.h"

namespace korvane::app {

std::expected<PayloadRow, PayloadRowRefusal> read_payload_row(const kit::JsonValue& row) {
  const bool positional = row.is_array() && row.size() == kit::row_field_count<PayloadRow>();
  std::vector<const kit::JsonValue*> cells;
  kit::for_each_column<PayloadRow>([&](const kit::Column& c) {
    cells.push_back(positional ? &row.items()[cells.size()] : row.is_object() ? row.find(c.name) : nullptr);
  });
  const kit::JsonValue *id = cells[0], *name = cells[1], *payload = cells[2];  // in the list's order
  if (!id || !name || !payload || !id->is_string() || !name->is_string()) return std::unexpected(PayloadRowRefusal{});
  auto uuid = kit::Uuid::parse(id->as_string());
  if (!uuid) return std::unexpected(PayloadRowRefusal{true, uuid.error()});
  return PayloadRow{*uuid, name->as_string(), *payload};
}

kit::JsonValue payload_row_body(const PayloadRow& row, const kit::Uuid& user_id) {
  kit::JsonValue body = kit::write_row(row);
  body.set("user_id", user_id.to_string());
  return body;
}

}  // namespace korvane::app

template class korvane::cloud_sync::TableMirror<korvane::app::PayloadRow>;
