#include "korvane-app/state/settings_snapshot.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <limits>
#include <vector>

#include "korvane-core/kit/json_side_by_side.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::state {

namespace {

using Section = std::optional<kit::JsonValue> SettingsSnapshot::*;
constexpr std::array<Section, 11> kSectionFields = {&SettingsSnapshot::theme,
                                                    &SettingsSnapshot::panel_settings,
                                                    &SettingsSnapshot::filters,
                                                    &SettingsSnapshot::workspaces,
                                                    &SettingsSnapshot::charts,
                                                    &SettingsSnapshot::watchlist,
                                                    &SettingsSnapshot::default_qty,
                                                    &SettingsSnapshot::keybinds,
                                                    &SettingsSnapshot::window_geometries,
                                                    &SettingsSnapshot::screener,
                                                    &SettingsSnapshot::news};

std::expected<int32_t, kit::JsonError> version_value(const kit::JsonValue& v) {
  return kit::decode<int32_t>(v, kit::JsonSource::Text);
}

}  // namespace

namespace {

// The containers `levels` below v (or v itself where it has fewer than two members), each freed
// on its own.
void gather_parts(kit::JsonValue& v, int levels, std::vector<kit::JsonValue*>& out) {
  if (!v.is_array() && !v.is_object()) return;
  if (levels == 0 || v.size() < 2) {
    out.push_back(&v);
    return;
  }
  for (kit::JsonValue& c : v.items()) gather_parts(c, levels - 1, out);
}

}  // namespace

SettingsSnapshot::~SettingsSnapshot() {
  // Letting a tree go walks every node and frees each long string on its own: with many parts
  // (a start's charts and their drawings) they go on the data-parallel pool, and what is left of
  // the sections, a few nodes, goes with the snapshot.
  constexpr int kLevels = 3;
  constexpr size_t kFewParts = 16;
  std::vector<kit::JsonValue*> parts;
  for (Section f : kSectionFields)
    if (std::optional<kit::JsonValue>& section = this->*f) gather_parts(*section, kLevels, parts);
  if (parts.size() < kFewParts) return;
  // Isolated: a snapshot may go under a caller's lock, and while it waits this thread must not
  // take up other work of the pool that could want that lock.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(size_t{0}, parts.size(), [&](size_t i) { const kit::JsonValue gone = std::move(*parts[i]); });
  });
}

std::optional<kit::JsonValue>& snapshot_section(SettingsSnapshot& s, size_t index) {
  return s.*kSectionFields.at(index);
}
const std::optional<kit::JsonValue>& snapshot_section(const SettingsSnapshot& s, size_t index) {
  return s.*kSectionFields.at(index);
}

// The snapshot's columns with each section pointing at its value inside the document being
// read, so that it can be moved out rather than copied.
struct SectionRef {
  static std::expected<const kit::JsonValue*, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource) {
    return &v;
  }
};
struct SnapshotRefs {
  SettingsSnapshot head;  // the version
  std::array<const kit::JsonValue*, kSnapshotSections.size()> sections{};
};

}  // namespace korvane::state

KORVANE_ROW_FIELDS(korvane::state::SnapshotRefs, "SettingsSnapshot") {
  std::size_t i = 0;
  RowFields<state::SettingsSnapshot>::visit(row.head, [&](const Column& c, auto& m, const auto&... codec) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m)>, std::optional<JsonValue>>)
      v(c, row.sections[i++], state::SectionRef{});
    else
      v(c, m, codec...);
  });
}

namespace korvane::state {

namespace {

// Validates the document and finds its sections; `take` turns each into a value tree. A literal
// beyond the double range stays in its section, marked: the section's reader sets aside the
// entry that holds it, and the writers put it back as it was.
template <class Take>
std::expected<SettingsSnapshot, kit::JsonError> read_snapshot(const kit::JsonValue& v, kit::JsonSource src,
                                                              Take&& take) {
  SnapshotRefs refs;
  if (auto ok = kit::read_row_into(refs, v, src); !ok) return std::unexpected(std::move(ok.error()));
  SettingsSnapshot s;
  s.schema_version = refs.head.schema_version;
  for (size_t i = 0; i < refs.sections.size(); ++i)
    if (refs.sections[i]) s.*kSectionFields[i] = take(*refs.sections[i]);
  return s;
}

}  // namespace

std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot(const kit::JsonValue& v, kit::JsonSource src) {
  return read_snapshot(v, src, [](const kit::JsonValue& section) { return kit::JsonValue(section).to_tree(); });
}

std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot(kit::JsonValue&& v, kit::JsonSource src) {
  // The document is ours: sections are moved out of it rather than copied.
  return read_snapshot(
      v, src, [](const kit::JsonValue& section) { return std::move(const_cast<kit::JsonValue&>(section)).to_tree(); });
}

std::expected<SettingsSnapshot, kit::JsonError> json_decode(std::type_identity<SettingsSnapshot>,
                                                            const kit::JsonValue& v, kit::JsonSource src) {
  return parse_settings_snapshot(v, src);
}

std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot_of_trees(kit::JsonValue&& v) {
  return read_snapshot(v, kit::JsonSource::Text, [](const kit::JsonValue& section) {
    bool holds_out_of_range = false;
    return kit::take_tree_member(std::move(const_cast<kit::JsonValue&>(section)), holds_out_of_range);
  });
}

std::expected<kit::JsonValue, kit::JsonError> parse_snapshot_text(std::string_view text) {
  // The file is megabytes of pretty text: its large containers are read side by side, as the
  // writer writes its sections. One thread would only pay for finding them.
  if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) <= 1)
    return kit::parse_json_members_as_trees(text);
  kit::JsonSideBySide side;
  side.run = [](size_t count, const std::function<void(size_t)>& job) {
    tbb::parallel_for(size_t{0}, count, [&](size_t k) { job(k); });
  };
  return kit::parse_json_members_as_trees(text, side);
}

std::expected<SettingsSnapshot, kit::JsonError> read_settings_snapshot(std::string_view text) {
  // The sections come out of the parser as value trees, with no second pass over them.
  auto v = parse_snapshot_text(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return parse_settings_snapshot_of_trees(std::move(*v));
}

std::expected<int32_t, kit::JsonError> peek_schema_version(const kit::JsonValue& v) {
  if (v.is_array()) {
    // The positional form carries the version first; peeking only objects would let an
    // array-form file of a newer build through the gate.
    if (v.size() == 0) return std::unexpected(kit::invalid_length(0, "struct SchemaPeek with 1 element", v.end_pos()));
    return version_value(v.items()[0]);
  }
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, kit::JsonSource::Text, "struct SchemaPeek"));
  const kit::JsonValue* found = nullptr;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v.keys()[i] != "schema_version") continue;
    if (found) return std::unexpected(kit::duplicate_field("schema_version", v.key_end_pos(i)));
    found = &v.items()[i];
  }
  if (!found) return 0;
  return version_value(*found);
}

std::string write_settings_snapshot(const SettingsSnapshot& s) { return settings_snapshot_parts(s, {}).joined(); }

kit::TextParts settings_snapshot_parts(const SettingsSnapshot& s, const SectionTextWriter& sections) {
  // The sections are written side by side (the layouts and the charts are megabytes each), then
  // put in order.
  std::array<kit::TextParts, kSnapshotSections.size()> texts;
  std::array<bool, kSnapshotSections.size()> present{};
  static std::array<std::atomic<size_t>, kSnapshotSections.size()> last_sizes{};
  tbb::parallel_for(size_t{0}, texts.size(), [&](size_t i) {
    if (sections && sections(i, texts[i])) {
      present[i] = true;
      return;
    }
    const auto& section = s.*kSectionFields[i];
    if (!section) return;
    present[i] = true;
    // Room for what the section took last time and a little more: a section of megabytes then
    // grows without being copied to ever larger buffers.
    std::string& text = texts[i].run();
    const size_t last = last_sizes[i].load(std::memory_order_relaxed);
    if (last != 0) text.reserve(last + last / 16);
    kit::write_json(text, *section, kit::JsonStyle::Pretty, 1);
    last_sizes[i].store(text.size(), std::memory_order_relaxed);
  });
  kit::TextParts out;
  out.run() += "{\n  \"schema_version\": ";
  out.run() += std::to_string(s.schema_version);
  for (size_t i = 0; i < kSnapshotSections.size(); ++i) {
    if (!present[i]) continue;
    out.run() += ",\n  ";
    kit::append_json_string(out.run(), kSnapshotSections[i]);
    out.run() += ": ";
    out.append(std::move(texts[i]));
  }
  out.run() += "\n}";
  return out;
}

kit::JsonValue settings_snapshot_to_value(const SettingsSnapshot& s) {
  kit::JsonValue obj = kit::JsonValue::object();
  kit::write_row_into(s, obj, kit::NoneIs::Omitted);
  return obj;
}

}  // namespace korvane::state
