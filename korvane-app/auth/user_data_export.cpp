#include "korvane-app/auth/user_data_export.h"

#include <spdlog/logger.h>

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "korvane-app/auth/backend_client.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::auth {

namespace {

// Table and the column that holds the user's id, in the order the requests go out.
constexpr std::pair<const char*, const char*> kUserDataTables[] = {
    {"profiles", "id"},    {"user_settings", "user_id"}, {"accounts", "user_id"}, {"positions", "user_id"},
    {"orders", "user_id"}, {"closed_trades", "user_id"}, {"alerts", "user_id"},   {"journal_entries", "user_id"},
};

}  // namespace

ExportFolder default_export_folder() {
  return []() -> std::optional<std::filesystem::path> {
    if (auto d = platform::downloads_dir()) return d;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
    return std::nullopt;
  };
}

std::string user_data_export_name(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return fmt::format("korvane-export-{:04}{:02}{:02}-{:02}{:02}{:02}.json", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string user_data_exported_at(std::chrono::system_clock::time_point now) {
  return kit::format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(now), kit::Rfc3339Fraction::Auto)
      .value_or(std::string());
}

net::Task<std::expected<std::filesystem::path, std::string>> export_user_data(AuthClient client,
                                                                              std::string access_token,
                                                                              std::string user_id,
                                                                              ExportFolder folder) {
  const auto log = kit::logger("korvane_app::app");
  kit::JsonValue doc = kit::JsonValue::object();
  doc.set("user_id", user_id);
  doc.set("exported_at", user_data_exported_at(std::chrono::system_clock::now()));
  for (const auto& [table, column] : kUserDataTables) {
    // The id goes into the filter percent-encoded, so it cannot add filters of its own.
    auto reply = co_await rest_select(client, access_token, table,
                                      fmt::format("select=*&{}=eq.{}", column, kit::percent_encode(user_id)));
    if (!reply) {
      log->warn("export_user_data [{}]: {}", table, reply.error().display());
      continue;
    }
    auto parsed = kit::parse_json(*reply);
    doc.set(table, parsed ? std::move(*parsed).to_tree() : kit::JsonValue());
  }
  const std::string text = kit::to_json_text(doc, kit::JsonStyle::Pretty);
  const auto dir = folder ? folder() : std::nullopt;
  if (!dir) {
    log->warn("export: couldn't locate download directory");
    co_return std::unexpected(std::string("no Downloads or home folder is known"));
  }
  // A fresh account often has no Downloads folder yet.
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) {
    log->warn("export: cannot create {}: {}", dir->string(), ec.message());
    co_return std::unexpected(fmt::format("cannot create {}: {}", dir->string(), ec.message()));
  }
  const std::filesystem::path path = *dir / user_data_export_name(std::chrono::system_clock::now());
  if (auto ok = kit::write_file_atomic(path, text); !ok) {
    log->warn("export write: {}", ok.error());
    co_return std::unexpected(fmt::format("cannot write {}: {}", path.string(), ok.error()));
  }
  log->info("Exported user data to {}", path.string());
  co_return path;
}

}  // namespace korvane::auth
