#pragma once
// Script bundles: the user's scripts of one kind carried out to a JSON file and back in as
// new scripts. The file format and the window's part of an import; the backend work lives
// with the application.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/scripts/scripts_state.h"

namespace korvane::scripts {

// "korvane-export-<Kind>-<UTC %Y%m%d-%H%M%S>.json"
std::string script_bundle_file_name(ScriptKind kind, std::chrono::system_clock::time_point now);

// The file's text: {"exported_at", "kind", "scripts": [{"kind", "name", "runs_on", "source"}]},
// pretty-printed with two spaces, no line break at the end. A row without runs_on says "chart".
std::string script_bundle_text(ScriptKind kind, const std::vector<StoredScript>& rows,
                               std::chrono::system_clock::time_point now);

// The accepted rows of a bundle's text, in file order: kinds matched after lower-casing,
// rows of unknown kinds skipped. Any fault of the text (not JSON, no `scripts`, a row without
// kind, name or source, a wrong type, a key given twice) fails the whole bundle.
std::expected<std::vector<BundleImportEntry>, std::string> read_script_bundle(std::string_view text);

// Asks which file to import; none when cancelled.
using BundleOpenDialog = std::function<std::optional<std::filesystem::path>()>;

// The Library's "Import": asks for the file, reads it and, when at least one row was accepted,
// raises the import request (replacing one still pending). A cancelled dialog or a file that
// does not read as a bundle changes nothing. A file larger than `max_bytes` (far above any
// bundle of scripts: a wrong pick such as a disk image) is not read at all.
inline constexpr std::uintmax_t kMaxBundleBytes = 32u << 20;
void read_script_bundle_file(ScriptsPanelState& state, const BundleOpenDialog& dialog,
                             std::uintmax_t max_bytes = kMaxBundleBytes);

}  // namespace korvane::scripts
