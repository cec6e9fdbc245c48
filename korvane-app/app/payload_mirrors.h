#pragma once
// The user's chart templates and saved themes as backend tables of {id, name, payload} rows,
// each list on its own mirror. The list as it stands when a session starts counts as what the
// server holds (it came from there, or from its cache); from then on the mirror sends what the
// list changes, the load replaces it and realtime rows update it.
#include <cstdint>
#include <vector>

#include "korvane-app/app/payload_rows.h"
#include "korvane-app/cloud_sync/table_mirror.h"

namespace korvane::app {

// A mirror of a list of records that are not its rows: a record's row is built only when the
// list's revision moved (or writes are still on their way or waiting to be tried again).
struct PayloadMirror {
  explicit PayloadMirror(cloud_sync::MirrorTable t) : mirror(t) {}
  cloud_sync::TableMirror<PayloadRow> mirror;
  bool seeded = false;                // the list was taken as what the server holds
  std::uint64_t synced_revision = 0;  // the list's revision the last sync saw
};

// A renamed template is patched with its name alone.
inline constexpr cloud_sync::MirrorTable kChartTemplatesTable{.name = "chart_templates", .patched = {"name"}};
inline constexpr cloud_sync::MirrorTable kSavedThemesTable{.name = "saved_themes"};

struct PayloadMirrors {
  PayloadMirror templates{kChartTemplatesTable};
  PayloadMirror themes{kSavedThemesTable};
  std::vector<cloud_sync::MirrorStatus> status() const { return {templates.mirror.status(), themes.mirror.status()}; }
};

}  // namespace korvane::app

extern template class korvane::cloud_sync::TableMirror<korvane::app::PayloadRow>;
