/*
 * Loads the user's saved themes after sign-in and sends later changes of the list to the backend.
 * The load task checks the answer and passes rows on in an event; its handler parses them again,
 * gives them to the table mirror and refreshes the local cache. sync_saved_themes then compares
 * the list with that mirror and sends the differences, with theme_row giving the row form for
 * both.
 */
#include "korvane-app/app/cloud_themes.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_writes.h"
#include "korvane-app/app/payload_rows.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

auto cloud_themes_log() { return kit::logger("korvane_app::app"); }

// The theme as its table's row.
std::optional<PayloadRow> theme_row(const ui::SavedTheme& t) {
  return PayloadRow{t.id, t.name, ui::persisted_theme_to_value(t.theme)};
}

net::Task<void> load_saved_themes_task(auth::AuthClient client, auth::AuthSession session, EventSender sender) {
  auto op = auth::rest_select(std::move(client), session.access_token, "saved_themes",
                              kit::row_select<PayloadRow>() + "&order=updated_at.desc");
  auto body = co_await std::move(op);
  cloud_event::SavedThemesLoaded ev;
  if (!body) {
    ev.error = body.error().display();
  } else if (auto rows = read_saved_theme_rows(*body); !rows) {
    ev.error = auth::BackendError::server(rows.error()).display();
  } else {
    cloud_themes_log()->info("Cloud saved_themes hydrated: {}", rows->size());
    for (const auto& t : *rows) ev.themes.push_back(kit::write_row(*theme_row(t)));
  }
  if (ev.error) cloud_themes_log()->warn("hydrate saved_themes: {}", *ev.error);
  (void)sender.send(std::move(ev));
}

}  // namespace

kit::JsonValue saved_theme_row(const ui::SavedTheme& theme, const kit::Uuid& user_id) {
  return payload_row_body(*theme_row(theme), user_id);
}

std::expected<std::vector<ui::SavedTheme>, std::string> read_saved_theme_rows(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected("parse saved_themes list: " + parsed.error().to_string());
  kit::JsonValue list = std::move(*parsed).to_tree();
  if (!list.is_array()) return std::unexpected(std::string("parse saved_themes list: expected an array"));
  std::vector<ui::SavedTheme> out;
  for (const kit::JsonValue& row : list.items()) {
    auto read = read_payload_row(row);
    // Both cases reject the whole answer and differ only in the message: a bad UUID reports its
    // own text, anything else the general one.
    if (!read && !read.error().bad_uuid)
      return std::unexpected(std::string("parse saved_themes list: a row lacks id, name or payload"));
    if (!read) return std::unexpected("parse saved_themes list: " + read.error().text);
    auto theme = ui::stored_theme_from_value(read->payload);
    if (!theme) {
      kit::logger("korvane_app::saved_themes")
          ->warn("saved_theme row {}: {}", read->id.to_string(), theme.error().to_string());
      // Only this theme is lost: of three rows with the second unreadable, the first and third are
      // returned in their order.
      continue;
    }
    out.push_back(ui::SavedTheme{read->id, std::move(read->name), std::move(*theme)});
  }
  return out;
}

void spawn_load_saved_themes(App& app) {
  const auth::AuthSession* s = backend_session(app);
  if (!s || s->access_token.empty()) return;
  app.runtime->spawn(load_saved_themes_task(*app.account.auth.client, *s, event_sender(app)), "load_saved_themes");
}

void sync_saved_themes(App& app, cloud_sync::SteadyTime now) {
  const auto& saved = app.chrome.saved_themes;
  sync_payload_list(
      app, app.account.payload_mirrors.themes, saved.list, saved.revision, now, theme_row,
      [](cloud_sync::WriteKind kind) {
        // Every write that is not a delete, a rename included, carries the save label.
        return kind == cloud_sync::WriteKind::Delete ? "Delete saved_theme" : "Save saved_theme";
      },
      "upsert saved_theme");
}

void on_saved_themes_loaded(App& app, cloud_event::SavedThemesLoaded& e) {
  if (e.error) return;  // a failed load keeps the list and its cache
  std::vector<ui::SavedTheme> list;
  std::vector<PayloadRow> rows;
  list.reserve(e.themes.size());
  for (const kit::JsonValue& v : e.themes) {
    auto row = read_payload_row(v);
    if (!row) continue;
    if (auto theme = ui::stored_theme_from_value(row->payload)) {
      // The name is copied, not moved, because the whole row goes into rows next and the mirror
      // needs it complete.
      list.push_back(ui::SavedTheme{row->id, row->name, std::move(*theme)});
      rows.push_back(std::move(*row));
    }
  }
  auto& saved = app.chrome.saved_themes;
  // The two lists are filled in pairs and are moved from here on, so later code must read
  // saved.list instead.
  hydrate_records(app.account.payload_mirrors.themes, std::move(list), std::move(rows), saved.list, theme_row,
                  app.clock->now_mono());
  app.chrome.saved_themes_loaded = true;
  // Written last, so that the cache holds the list as it stands after hydration. A failed load
  // returns before this point.
  ui::write_saved_themes_cache(saved.list);
}

}  // namespace korvane::app
