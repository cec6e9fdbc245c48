#pragma once
// The export of all the user's cloud records: eight tables read through the backend client,
// written as one pretty JSON file with sorted keys. The outcome is logged and returned, so the
// terminal can say where the file went or why it did not.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "korvane-app/auth/auth_client.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/net/runtime.h"

namespace korvane::auth {

// Where the file goes: the Downloads folder (made when missing), else the home folder; none
// when neither is known.
using ExportFolder = std::function<std::optional<std::filesystem::path>()>;
ExportFolder default_export_folder();

// "korvane-export-" + local "%Y%m%d-%H%M%S" + ".json".
std::string user_data_export_name(std::chrono::system_clock::time_point now);
// UTC RFC 3339 with "+00:00" and as many fraction digits as needed (0, 3, 6 or 9).
std::string user_data_exported_at(std::chrono::system_clock::time_point now);

// Sends the eight requests one after another and writes the file; a failed table is left out
// (one WARN line naming it), a reply that is not JSON is stored as null.
// Returns the path written, or why nothing was written (also logged).
net::Task<std::expected<std::filesystem::path, std::string>> export_user_data(
    AuthClient client, std::string access_token, std::string user_id, ExportFolder folder = default_export_folder());

}  // namespace korvane::auth
