/*
 * Reads and writes the panel settings bundle, its live workspace and the saved layouts, keeping
 * damage as local as it can. The bundle is read key by key, and within a key the lists, maps and
 * records hold back single entries or members that fail, with their raw text. Stored positions in
 * the live workspace count the entries held back, while the running program counts only those
 * shown, so indexes are converted after reading and again before writing. One set of row
 * declarations serves both directions, and a separate pass gathers the error texts.
 */
#include "korvane-app/state/panel_bundle.h"

#include <array>

#include "korvane-app/state/read_side_by_side.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"

namespace korvane::state {
namespace {

// A plain function with one parameter and one result, in the shape FnCodec takes as a template
// argument.
kit::JsonValue panel_value(const docking::PanelId& p) { return docking::panel_kind_to_value(p); }
kit::JsonValue charts_value(const ChartStateMap& m) { return chart_state_map_to_value(m); }
std::expected<ChartStateMap, kit::JsonError> read_charts(const kit::JsonValue& v, kit::JsonSource src) {
  return read_chart_state_map(v, src);
}

using Dock = kit::FnCodec<docking::read_dock_state, docking::dock_state_to_value>;
using Panel = kit::FnCodec<docking::read_panel_kind_value, panel_value>;

// The read's context of a panel entry: its kind's format, and where the members of its
// settings that did not read go.
struct EntryRead {
  // Both pointers are borrowed for a single read. `kept` points at a local of read_record_entry,
  // so a codec must not hold on to it.
  const PanelRecordFormat* format;
  KeptMembers* kept;
};

// A panel entry's settings, read member by member by its kind's normalizer.
struct KindSettings {
  // Members that fail do not fail the entry: they leave through ctx.kept, and the returned
  // settings hold base values for them. An error comes back only when the settings are no object
  // or the kind has no base.
  static std::expected<kit::JsonValue, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src,
                                                            const EntryRead& ctx) {
    auto r = read_record_members(*ctx.format, v, src);
    if (!r) return std::unexpected(std::move(r.error()));
    *ctx.kept = std::move(r->kept);
    return std::move(r->record);
  }
  // Nothing is merged here, because entries_value has already put the kept members back into the
  // settings it passes.
  static kit::JsonValue write(const kit::JsonValue& settings) { return settings; }
};

// A round trip through the row type gives the record as its writer writes it: members the row does
// not know disappear and defaulted ones are filled in. read_members relies on this to tell known
// members from unknown ones.
template <class T>
std::expected<kit::JsonValue, kit::JsonError> normalized_row(const kit::JsonValue& v, kit::JsonSource src) {
  auto r = kit::read_row<T>(v, src);
  if (!r) return std::unexpected(std::move(r.error()));
  return kit::write_row(*r);
}

// A tab or floating workspace read member by member over one without panels; without a
// readable name and dock it does not read.
template <class T>
struct KeptTabOf {
  static std::expected<T, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    // Without an object there are no members to rescue, so the row reader alone decides the
    // result.
    if (!v.is_object()) return kit::read_row<T>(v, src);
    auto m = read_members(
        normalized_row<T>,
        [] {
          T blank;
          // The base has to be a complete row to read at all, hence a real dock without panels.
          // Writing it from a blank T keeps it in step with the row's fields.
          blank.dock = docking::DockState::with_tabs({});
          return kit::write_row(blank);
        },
        v, src);
    if (!m) return std::unexpected(std::move(m.error()));
    // Both would otherwise come from the blank tab, and the user would see an unnamed or empty
    // one. Reading the raw value whole again yields the error to return, so the list around it
    // sets the entire tab aside.
    if (m->kept.contains("name") || m->kept.contains("dock")) return kit::read_row<T>(v, src);
    auto t = kit::read_row<T>(m->record, kit::JsonSource::Tree);
    // The kept members travel with the tab itself, so they follow it when tabs are moved or
    // closed, and write() finds them there.
    if (t) t->kept = std::move(m->kept);
    return t;
  }
  static kit::JsonValue write(const T& t) { return with_kept_members(kit::write_row(t), t.kept); }
};

// The stored form of the live workspace: the tabs and floating workspaces that do not read
// are set aside at their places.
struct StoredWorkspace {
  KeptList<LiveTab> tabs;
  // Counts the stored tabs, those set aside included, unlike LiveWorkspace::active, which counts
  // the shown ones.
  uint64_t active = 0;
  KeptList<LiveFloatingTab> floating;
  KeptList<LiveFloatingPanel> floating_panels;
};

// Reduces the set-aside entries to their places, the form in which the index conversions take
// them.
std::vector<std::size_t> set_aside_places(const std::vector<SetAside>& list) {
  std::vector<std::size_t> at;
  at.reserve(list.size());
  for (const SetAside& s : list) at.push_back(s.at);
  return at;
}

// A floating panel names its workspace by its place among the stored ones, the set-aside ones
// counted; the workspace model counts those it shows. One whose workspace was set aside is set
// aside with it, at its place.
void floating_panels_as_shown(LiveWorkspace& w, const kit::JsonValue& stored) {
  KeptList<LiveFloatingPanel>& list = w.floating_panels;
  // With no workspace set aside, stored and shown positions are the same and nothing needs to
  // move.
  if (list.entries.empty() || (w.tabs_set_aside.empty() && w.floating_set_aside.empty())) return;
  // Taken before the loop appends to list.set_aside: the mapping from k back to a stored place
  // holds only for the entries that were set aside when the list was read.
  const std::vector<std::size_t> tabs_at = set_aside_places(w.tabs_set_aside),
                                 floating_at = set_aside_places(w.floating_set_aside),
                                 entries_at = set_aside_places(list.set_aside);
  std::vector<LiveFloatingPanel> shown;
  shown.reserve(list.entries.size());
  for (std::size_t k = 0; k < list.entries.size(); ++k) {
    LiveFloatingPanel& f = list.entries[k];
    // Tabs and floating workspaces are numbered separately, so the flag selects which set of
    // places applies to this panel.
    const std::vector<std::size_t>& at = f.from_floating_workspace ? floating_at : tabs_at;
    if (std::find(at.begin(), at.end(), f.workspace) == at.end()) {
      // Every set-aside workspace before the panel's own moves it down by one. With places 0 and 2
      // set aside, stored workspace 3 becomes shown workspace 1.
      f.workspace -=
          static_cast<uint64_t>(std::count_if(at.begin(), at.end(), [&](std::size_t a) { return a < f.workspace; }));
      shown.push_back(std::move(f));
      continue;
    }
    // k counts only the panels that read. If the panel at place 1 was set aside earlier, k = 1
    // stands for stored place 2, and that is where the raw text is found.
    const std::size_t place = docking::stored_index(k, entries_at, std::nullopt);
    const kit::JsonValue* raw = stored.find("floating_panels");
    if (!raw || !raw->is_array() || place >= raw->size()) continue;
    // Uses the raw text from the input, so the panel goes back as it was stored, still naming its
    // workspace by the stored position.
    list.set_aside.push_back(kept_as_stored(raw->items()[place], "its workspace was set aside", place));
  }
  list.entries = std::move(shown);
  // The loop appends behind the panels the reader had set aside; sorting restores the order of
  // places across both groups.
  std::stable_sort(list.set_aside.begin(), list.set_aside.end(),
                   [](const SetAside& a, const SetAside& b) { return a.at < b.at; });
}

}  // namespace
}  // namespace korvane::state

// `kept` is no column: KeptTabOf fills it after the row is read and merges it again on writing.
KORVANE_ROW_FIELDS(korvane::state::LiveTab, "LiveTab") {
  using namespace state;
  v(column("name"), row.name), v(column("dock"), row.dock, Dock{}), v(defaulted("locked"), row.locked),
      v(defaulted("linked_workspace_name"), row.linked_workspace_name);
}
// Has no linked workspace name, so a stored member of that name is kept as an unknown one and
// written back.
KORVANE_ROW_FIELDS(korvane::state::LiveFloatingTab, "LiveFloatingTab") {
  using namespace state;
  v(column("name"), row.name), v(column("dock"), row.dock, Dock{}), v(defaulted("locked"), row.locked);
}
// `workspace` is a position whose meaning depends on from_floating_workspace. These rows are read
// whole, without the member-by-member step of the tabs, so one bad field sets the whole panel
// aside.
KORVANE_ROW_FIELDS(korvane::state::LiveFloatingPanel, "LiveFloatingPanel") {
  using namespace state;
  v(column("panel"), row.panel, Panel{}), v(defaulted("from_floating_workspace"), row.from_floating_workspace),
      v(column("workspace"), row.workspace),
      v(column("window"), row.window, FnCodec<read_window_geometry, window_geometry_to_value>{});
}
// Errors speak of "LiveWorkspace" although the row is the stored form. `tabs` is the only field
// without a default; the list codecs take care of single entries that do not read.
KORVANE_ROW_FIELDS(korvane::state::StoredWorkspace, "LiveWorkspace") {
  using namespace state;
  v(column("tabs"), row.tabs, KeptListOf<KeptTabOf<LiveTab>>{}), v(defaulted("active"), row.active),
      v(defaulted("floating"), row.floating, KeptListOf<KeptTabOf<LiveFloatingTab>>{}),
      v(defaulted("floating_panels"), row.floating_panels, KeptListOf<RowOf<LiveFloatingPanel>>{});
}
// The record name of its errors is the kind's (RecordRead::name).
KORVANE_ROW_FIELDS(korvane::state::PanelEntry<korvane::kit::JsonValue>, "PanelEntry") {
  // KindSettings needs the EntryRead context, which read_record_entry supplies.
  v(column("id"), row.id), v(column("settings"), row.settings, state::KindSettings{});
}
KORVANE_ROW_FIELDS(korvane::state::PanelLinkEntry, "PanelLinkEntry") {
  v(column("panel"), row.panel, state::Panel{}), v(column("group"), row.group);
}
KORVANE_ROW_FIELDS(korvane::state::PanelSymbolEntry, "PanelSymbolEntry") {
  v(column("panel"), row.panel, state::Panel{}), v(column("symbol"), row.symbol);
}
KORVANE_ROW_FIELDS(korvane::state::AssetClassChartPrefs, "AssetClassChartPrefs") {
  v(column("prepost_market"), row.prepost_market), v(column("prepost_highlight"), row.prepost_highlight),
      v(column("prepost_highlight_color"), row.prepost_highlight_color, state::ColorBytes{}),
      v(column("continuous_session"), row.continuous_session);
}
KORVANE_ROW_FIELDS(korvane::state::WorkspaceLayout, "WorkspaceLayout") {
  using namespace state;
  // NullOr turns a missing dock into null and back. As `dock` and `charts` are defaulted, the
  // writer can leave either out and the layout still reads.
  v(column("name"), row.name), v(defaulted("preset"), row.preset), v(defaulted("dock"), row.dock, NullOr<Dock>{}),
      v(defaulted("charts"), row.charts, FnCodec<read_charts, charts_value>{});
}

namespace korvane::state {

namespace {

// Serves as a membership test and as the list of names in the error, so the order has no stored
// meaning.
constexpr std::array<std::string_view, 6> kAssetClassNames = {"Crypto", "StockEtf",  "Index",
                                                              "Forex",  "Commodity", "Unknown"};

using RecordEntry = PanelEntry<kit::JsonValue>;

std::expected<RecordEntry, kit::JsonError> read_record_entry(PanelRecords& slot, const kit::JsonValue& v,
                                                             kit::JsonSource src) {
  KeptMembers kept;
  // KindSettings::read fills `kept` through the pointer during this call, so the entry and its
  // kept members are both complete when it returns.
  auto e = kit::read_record<RecordEntry>(v, src, {.name = slot.format->entry_name}, kit::NoStep{}, kit::PlainFinish{},
                                         EntryRead{slot.format, &kept});
  // Stored under the entry's id, where entries_value looks it up. An entry with nothing kept gets
  // no item, which lets the writer take the short path.
  if (e && !kept.empty()) slot.by_id_kept.insert_or_assign(e->id, std::move(kept));
  return e;
}

// Writes each entry with its kept members merged into a temporary copy of the settings, so saving
// leaves the live records unchanged.
kit::JsonValue entries_value(const PanelRecords& slot) {
  return write_kept_list(slot.by_id, [&](const RecordEntry& e) {
    const auto kept = slot.by_id_kept.find(e.id);
    if (kept == slot.by_id_kept.end()) return kit::write_row(e);
    return kit::write_row(RecordEntry{e.id, with_kept_members(e.settings, kept->second)});
  });
}

std::expected<PanelLinkEntry, kit::JsonError> read_link_entry(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<PanelLinkEntry>(v, src);
}

std::expected<PanelSymbolEntry, kit::JsonError> read_symbol_entry(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<PanelSymbolEntry>(v, src);
}

// The key is tested before the value, so readable preferences under an unknown asset class still
// fail, and the map reader sets them aside under that key.
std::expected<AssetClassChartPrefs, kit::JsonError> read_prefs(const std::string& key, const kit::JsonValue& v,
                                                               kit::JsonSource src) {
  if (std::find(kAssetClassNames.begin(), kAssetClassNames.end(), key) == kAssetClassNames.end())
    return std::unexpected(kit::unknown_variant(key, kAssetClassNames));
  return kit::read_row<AssetClassChartPrefs>(v, src);
}

}  // namespace

// A format without a `builtin` function gives a base that is not an object. read_members then has
// nothing to fall back on, and a record that does not read whole fails with its original error.
std::expected<MemberRead, kit::JsonError> read_record_members(const PanelRecordFormat& f, const kit::JsonValue& v,
                                                              kit::JsonSource src) {
  return read_members(
      f.normalize, [&f] { return f.builtin ? f.builtin() : kit::JsonValue(); }, v, src);
}

namespace {

// The list is left out only when it has neither shown nor set-aside panels. One that did not read
// is enough to have it written, otherwise its text would be lost on the next save.
kit::JsonValue stored_workspace_value(const StoredWorkspace& w) {
  const bool none = w.floating_panels.entries.empty() && w.floating_panels.set_aside.empty();
  return kit::write_row(w, none ? kit::LeftOut{"floating_panels"} : kit::LeftOut{});
}

// The normalizer for the member-by-member read. It writes in the same form as
// live_workspace_to_value, so the values remembered at reading can be compared with those at
// saving.
std::expected<kit::JsonValue, kit::JsonError> normalized_workspace(const kit::JsonValue& v, kit::JsonSource src) {
  auto r = kit::read_row<StoredWorkspace>(v, src);
  if (!r) return std::unexpected(std::move(r.error()));
  return stored_workspace_value(*r);
}

// Turns the stored form into the running one. `v` is the raw input, needed to recover the text of
// floating panels that are set aside along with their workspace.
LiveWorkspace live_workspace_of(StoredWorkspace&& r, const kit::JsonValue& v, KeptMembers kept) {
  LiveWorkspace w;
  w.kept = std::move(kept);
  // Has to run before the tabs are moved out below, since it needs both their places and their
  // count. w.kept_active carries over to the save, where stored_index receives it again.
  w.active = docking::shown_index(r.active, set_aside_places(r.tabs.set_aside), r.tabs.entries.size(), w.kept_active);
  w.tabs = std::move(r.tabs.entries);
  w.tabs_set_aside = std::move(r.tabs.set_aside);
  w.floating = std::move(r.floating.entries);
  w.floating_set_aside = std::move(r.floating.set_aside);
  w.floating_panels = std::move(r.floating_panels);
  // Comes last because it works on lists that w must already own.
  floating_panels_as_shown(w, v);
  return w;
}

// The live workspace as the panel settings keep it: member by member, one that does not read
// takes its default for the run (the first tab active); without readable tabs it does not read.
std::expected<LiveWorkspace, kit::JsonError> read_kept_live_workspace(const kit::JsonValue& v, kit::JsonSource src) {
  KeptMembers kept;
  auto r = kit::read_row<StoredWorkspace>(v, src);
  if (r) {
    // Compares with the full row of an empty workspace and not with stored_workspace_value, which
    // omits an empty `floating_panels`. Otherwise a stored empty list would be kept as an unknown
    // member.
    keep_later_members(kit::write_row(StoredWorkspace{}), v, kept);
  } else if (v.is_object()) {
    // Second chance for an object that failed whole. With readable tabs but "active": "x", the
    // active index becomes 0 for the run and "x" is kept as the stored text.
    auto m = read_members(
        normalized_workspace, [] { return stored_workspace_value({}); }, v, src);
    // A kept `tabs` means it was missing or unreadable and the record holds an empty list in its
    // place. The result is then dropped, and r still carries the error of the first read.
    if (m && !m->kept.contains("tabs")) {
      if (auto again = kit::read_row<StoredWorkspace>(m->record, kit::JsonSource::Tree)) {
        r = std::move(again);
        kept = std::move(m->kept);
      }
    }
  }
  if (!r) return std::unexpected(std::move(r.error()));
  return live_workspace_of(std::move(*r), v, std::move(kept));
}

}  // namespace

// The strict variant: a bad member such as `active` fails the whole workspace, and unknown members
// are not kept. Single tabs and panels can still be set aside by their lists.
std::expected<LiveWorkspace, kit::JsonError> read_live_workspace(const kit::JsonValue& v, kit::JsonSource src) {
  auto r = kit::read_row<StoredWorkspace>(v, src);
  if (!r) return std::unexpected(std::move(r.error()));
  return live_workspace_of(std::move(*r), v, {});
}

kit::JsonValue live_workspace_to_value(const LiveWorkspace& w) {
  // Built from copies, so converting the indexes back to stored positions does not disturb the
  // workspace in use.
  StoredWorkspace stored{{w.tabs, w.tabs_set_aside},
                         docking::stored_index(w.active, set_aside_places(w.tabs_set_aside), w.kept_active),
                         {w.floating, w.floating_set_aside},
                         w.floating_panels};
  const std::vector<std::size_t> tabs_at = set_aside_places(w.tabs_set_aside),
                                 floating_at = set_aside_places(w.floating_set_aside);
  // Undoes floating_panels_as_shown: with places 0 and 2 set aside, shown workspace 1 is written
  // as 3 again.
  for (LiveFloatingPanel& f : stored.floating_panels.entries)
    f.workspace = docking::stored_index(f.workspace, f.from_floating_workspace ? floating_at : tabs_at, std::nullopt);
  // Merged after the indexes are converted, because the values the kept members are compared with
  // were recorded in stored form.
  return with_kept_members(stored_workspace_value(stored), w.kept);
}

// Field order of the array form; the first eight must be there.
constexpr std::array<std::string_view, 15> kPanelBundleFields = {"orderbook",
                                                                 "orderbook_by_id",
                                                                 "tape",
                                                                 "tape_by_id",
                                                                 "dom",
                                                                 "dom_by_id",
                                                                 "watchlist_by_id",
                                                                 "live_workspace",
                                                                 "lang",
                                                                 "timezone",
                                                                 "asset_class_chart_prefs",
                                                                 "default_email_alerts",
                                                                 "charts",
                                                                 "panel_link_groups",
                                                                 "panel_manual_symbols"};

// Gives nullptr when no format of that kind was passed to panel_bundle_for. The pointer refers
// into `records` and lasts only while that vector is not resized.
PanelRecords* PanelBundle::records_of(docking::PanelKind kind) {
  for (PanelRecords& r : records)
    if (r.format->kind == kind) return &r;
  return nullptr;
}

// The cast adds no write access in effect: the other overload only searches, and its result
// becomes const again here.
const PanelRecords* PanelBundle::records_of(docking::PanelKind kind) const {
  return const_cast<PanelBundle*>(this)->records_of(kind);
}

PanelBundle panel_bundle_for(std::span<const PanelRecordFormat> formats) {
  PanelBundle b;
  b.records.reserve(formats.size());
  // Keeps the address of each format and not a copy, so the array behind `formats` must outlive
  // the bundle.
  for (const PanelRecordFormat& f : formats) b.records.push_back({&f, std::nullopt, {}});
  return b;
}

// Fails only for a value that is neither object nor array, or for an array of the wrong length. A
// key that does not read ends up in b.set_aside, and the remaining keys are still read.
std::expected<PanelBundle, kit::JsonError> read_panel_bundle(const kit::JsonValue& in,
                                                             std::span<const PanelRecordFormat> formats,
                                                             kit::JsonSource src) {
  if (!in.is_object() && !in.is_array()) return std::unexpected(kit::invalid_type(in, src, "struct PanelBundle"));
  kit::JsonValue from_array;
  // The array form is turned into an object so that the code below handles a single shape. Eight
  // elements fill `orderbook` to `live_workspace`, and sixteen are refused. `saved_at_ms` and
  // `last_open_workspaces` have no position, so they stay unset.
  if (in.is_array()) {
    if (in.size() < 8)
      return std::unexpected(
          kit::invalid_length(in.size(), "struct PanelBundle with at least 8 elements", in.end_pos()));
    if (in.size() > kPanelBundleFields.size())
      return std::unexpected(kit::invalid_length(in.size(), "fewer elements in array"));
    from_array = kit::JsonValue::object();
    for (std::size_t i = 0; i < in.size(); ++i) from_array.set(std::string(kPanelBundleFields[i]), in.items()[i]);
  }
  // Binds a reference in both cases and copies nothing.
  const kit::JsonValue& v = in.is_array() ? from_array : in;
  PanelBundle b = panel_bundle_for(formats);
  // Reads one member; a failure keeps the raw member for the next save.
  auto member = [&](std::string_view key, auto&& apply) {
    const kit::JsonValue* m = v.find(key);
    // A missing or null member leaves the field at its initial value and counts as no failure, so
    // nothing is set aside or reported.
    if (!m || m->is_null()) return;
    std::optional<kit::JsonError> err = apply(*m);
    if (err) b.set_aside.insert_or_assign(std::string(key), kept_as_stored(*m, err->to_string()));
  };
  // Pairs a field with its reader for member(). The field is assigned only after a successful
  // read, so a failure leaves it at its initial value.
  auto into = [&](auto& field, auto read) {
    return [&field, read, src](const kit::JsonValue& m) -> std::optional<kit::JsonError> {
      auto r = read(m, src);
      if (!r) return std::move(r.error());
      field = std::move(*r);
      return std::nullopt;
    };
  };
  member("saved_at_ms", into(b.saved_at_ms, kit::decode<int64_t>));
  for (PanelRecords& slot : b.records) {
    const PanelRecordFormat& f = *slot.format;
    // A kind with an empty default_key has no kind-wide record, only the ones by id.
    if (!f.default_key.empty())
      member(f.default_key, [&](const kit::JsonValue& m) -> std::optional<kit::JsonError> {
        auto r = read_record_members(f, m, src);
        if (!r) return std::move(r.error());
        slot.kind_default = std::move(r->record);
        slot.default_kept = std::move(r->kept);
        return std::nullopt;
      });
    // The slot is passed along because each entry may also put kept members into slot.by_id_kept,
    // beside the list being read.
    member(f.by_id_key, into(slot.by_id, [&slot](const kit::JsonValue& e, kit::JsonSource s) {
             return read_kept_list<RecordEntry>(
                 e, s, [&slot](const kit::JsonValue& v, kit::JsonSource vs) { return read_record_entry(slot, v, vs); });
           }));
  }
  // Uses the lenient reader, so one bad workspace member does not cost the user the open tabs.
  member("live_workspace", into(b.live_workspace, read_kept_live_workspace));
  member("lang", into(b.lang, language_from_value));
  member("timezone", into(b.timezone, timezone_mode_from_value));
  member("asset_class_chart_prefs", into(b.asset_class_chart_prefs, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_map<AssetClassChartPrefs>(e, s, read_prefs);
         }));
  member("default_email_alerts", into(b.default_email_alerts, kit::decode<bool>));
  member("charts",
         into(b.charts, [](const kit::JsonValue& e, kit::JsonSource s) { return read_chart_state_map(e, s); }));
  member("panel_link_groups", into(b.panel_link_groups, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_list<PanelLinkEntry>(e, s, read_link_entry);
         }));
  member("panel_manual_symbols", into(b.panel_manual_symbols, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_list<PanelSymbolEntry>(e, s, read_symbol_entry);
         }));
  member("last_open_workspaces", into(b.last_open_workspaces, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_list<std::string>(e, s, kit::decode<std::string>);
         }));
  return b;
}

kit::JsonValue panel_bundle_to_value(const PanelBundle& b) {
  kit::JsonValue o = kit::JsonValue::object();
  for (const auto& [key, s] : b.set_aside) o.set(key, s.raw);
  if (b.saved_at_ms) o.set("saved_at_ms", *b.saved_at_ms);
  for (const PanelRecords& slot : b.records) {
    // A default_kept member goes back as stored only while the default still holds what it took at
    // reading; a value changed since then is written instead.
    if (slot.kind_default) o.set(slot.format->default_key, with_kept_members(*slot.kind_default, slot.default_kept));
    o.set(slot.format->by_id_key, entries_value(slot));
  }
  // An unset optional does not touch its key, so raw text placed by the loop above under
  // `live_workspace`, `lang` or `timezone` stays until there is a new value.
  if (b.live_workspace) o.set("live_workspace", live_workspace_to_value(*b.live_workspace));
  if (b.lang) o.set("lang", kLanguageNames[static_cast<size_t>(*b.lang)]);
  if (b.timezone) o.set("timezone", timezone_mode_to_value(*b.timezone));
  o.set("asset_class_chart_prefs", write_kept_map(b.asset_class_chart_prefs.value_or(KeptMap<AssetClassChartPrefs>{}),
                                                  [](const AssetClassChartPrefs& p) { return kit::write_row(p); }));
  if (b.default_email_alerts) o.set("default_email_alerts", *b.default_email_alerts);
  o.set("charts", chart_state_map_to_value(b.charts));
  o.set("panel_link_groups",
        write_kept_list(b.panel_link_groups, [](const PanelLinkEntry& e) { return kit::write_row(e); }));
  o.set("panel_manual_symbols",
        write_kept_list(b.panel_manual_symbols, [](const PanelSymbolEntry& e) { return kit::write_row(e); }));
  o.set("last_open_workspaces",
        write_kept_list(b.last_open_workspaces, [](const std::string& n) { return kit::JsonValue(n); }));
  return o;
}

// Gathers one line for each key, entry or member that did not read, prefixed with where it was
// found. The bundle is not changed, and the result is empty when everything read.
std::vector<std::string> panel_bundle_errors(const PanelBundle& b) {
  std::vector<std::string> out;
  for (const auto& [key, s] : b.set_aside) out.push_back(key + ": " + s.error);
  // Fits containers whose set-aside items have no key of their own. Maps are walked separately
  // below, so that their key can go into the text.
  auto list = [&](std::string_view key, const auto& kept) {
    for (const auto& s : kept.set_aside) out.push_back(std::string(key) + " entry: " + s.error);
  };
  for (const PanelRecords& slot : b.records) {
    list(slot.format->by_id_key, slot.by_id);
    // A member the record lacks only takes its built-in value: nothing to report.
    for (const auto& [key, m] : slot.default_kept)
      if (!m.absent) out.push_back(std::string(slot.format->default_key) + " " + m.error);
    for (const auto& [id, kept] : slot.by_id_kept)
      for (const auto& [key, m] : kept)
        if (!m.absent) out.push_back(std::string(slot.format->by_id_key) + " entry: " + m.error);
  }
  list("panel_link_groups", b.panel_link_groups);
  list("panel_manual_symbols", b.panel_manual_symbols);
  list("last_open_workspaces", b.last_open_workspaces);
  if (b.live_workspace) {
    list("floating_panels", b.live_workspace->floating_panels);
    for (const SetAside& s : b.live_workspace->tabs_set_aside) out.push_back("live_workspace tab: " + s.error);
    for (const SetAside& s : b.live_workspace->floating_set_aside) out.push_back("live_workspace floating: " + s.error);
    // No colon follows the prefix, because a kept member's error already begins with its name or
    // says which member it concerns.
    for (const LiveTab& t : b.live_workspace->tabs)
      for (const auto& [key, m] : t.kept)
        if (!m.absent) out.push_back("live_workspace tab " + m.error);
    for (const LiveFloatingTab& t : b.live_workspace->floating)
      for (const auto& [key, m] : t.kept)
        if (!m.absent) out.push_back("live_workspace floating " + m.error);
    for (const auto& [key, m] : b.live_workspace->kept)
      if (!m.absent) out.push_back("live_workspace " + m.error);
    // Panels that did not read sit deep inside a dock, on the nodes of each surface's tree, so a
    // tab that reads well can still have errors to report here.
    auto panels = [&](std::string_view what, const docking::DockState& dock) {
      for (const docking::Surface& s : dock.surfaces)
        for (const docking::Node& n : s.tree.nodes)
          for (const docking::KeptTab& k : n.kept_tabs)
            out.push_back("live_workspace " + std::string(what) + " panel: " + k.error);
    };
    for (const LiveTab& t : b.live_workspace->tabs) panels("tab", t.dock);
    for (const LiveFloatingTab& t : b.live_workspace->floating) panels("floating", t.dock);
  }
  for (const auto& [key, s] : b.charts.set_aside) out.push_back("charts " + key + ": " + s.error);
  if (b.asset_class_chart_prefs)
    for (const auto& [key, s] : b.asset_class_chart_prefs->set_aside)
      out.push_back("asset_class_chart_prefs " + key + ": " + s.error);
  return out;
}

// Read as a whole row, so a bad field fails the layout; read_workspace_layouts then sets just that
// layout aside.
std::expected<WorkspaceLayout, kit::JsonError> read_workspace_layout(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<WorkspaceLayout>(v, src);
}

kit::JsonValue workspace_layout_to_value(const WorkspaceLayout& w) {
  // No dock and no charts are left out rather than written empty.
  const bool no_charts = w.charts.entries.empty() && w.charts.set_aside.empty();
  // With charts but no dock only `dock` is left out, and with neither both are. Charts that were
  // set aside count as present, so their text is still written.
  if (!w.dock) return kit::write_row(w, no_charts ? kit::LeftOut{"dock", "charts"} : kit::LeftOut{"dock"});
  return kit::write_row(w, no_charts ? kit::LeftOut{"charts"} : kit::LeftOut{});
}

// Fails only when the value is no array. A layout that does not read is handed to keep_list_entry
// with its error, and the others still load.
std::expected<KeptList<WorkspaceLayout>, kit::JsonError> read_workspace_layouts(const kit::JsonValue& v,
                                                                                kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  // A saved layout holds its charts: the layouts are read side by side, then kept in order.
  auto read = read_side_by_side(v.size(), [&](size_t i) { return read_workspace_layout(v.items()[i], src); });
  // Filled only after all the reads have returned and strictly by index, so the stored order holds
  // whichever layout finished first. The reading step itself writes to nothing shared.
  KeptList<WorkspaceLayout> out;
  out.entries.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) keep_list_entry(out, v, i, std::move(*read[i]));
  return out;
}

// Layouts that were set aside are passed on with the list, so saving does not reduce it to the
// ones that read.
kit::JsonValue workspace_layouts_to_value(const KeptList<WorkspaceLayout>& list) {
  return write_kept_list(list, workspace_layout_to_value);
}

}  // namespace korvane::state
