// The export of all user data against the backend double: every table present, a refused
// table left out with a warning, a reply that is not JSON kept as null, sorted keys.
#include <gtest/gtest.h>

#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/user_data_export.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "testing/http_server.h"

namespace korvane::auth::test {
namespace {

// Fixture with a backend double and a folder for the exports. The folder name carries the process
// id, so test processes running side by side stay apart, while tests within one process share the
// path and rely on it being emptied between them.
class UserDataExport : public ::testing::Test {
 protected:
  BackendDouble d;
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("korvane_user_export_" + std::to_string(::getpid()));
  void SetUp() override {
    // Deletes before creating, because create_directories accepts an existing folder and would
    // keep whatever an interrupted run left in it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The callable captures the fixture and reads dir when it is called, so it must not outlive the
  // test.
  ExportFolder folder() {
    return [this] { return std::optional<std::filesystem::path>(dir); };
  }
  // Registers a user with the double, then signs in through a password-grant request. The id comes
  // from add_user and the token from the parsed session reply.
  std::pair<std::string, std::string> sign_in() {
    const std::string id = d.fake.add_user("u@x.io", "pw");
    auto client = d.client();
    auto req = backend_request(client, "POST", client.base_url + "/auth/v1/token?grant_type=password");
    req.body = R"({"email":"u@x.io","password":"pw"})";
    auto s = read_session_response(**net::block_on(d.rt, send_backend(client, req)), 0);
    return {id, s->access_token};
  }
};

TEST_F(UserDataExport, AllTablesSortedAndARefusedTableLeftOut) {
  const auto [id, token] = sign_in();
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", "a1");
  row.set("symbol", "BTCUSDT");
  row.set("price", 65000.5);
  ASSERT_TRUE(*net::block_on(d.rt, rest_insert(d.client(), token, "orders", row)));
  // Two kinds of failure: a 500 drops the table's key from the document, while a 200 with an
  // unreadable body keeps the key with null.
  d.fake.inject("/rest/v1/alerts", testing::Reply{500, R"({"message":"boom"})"});
  d.fake.inject("/rest/v1/journal_entries", testing::Reply{200, "not json"});
  LogCapture logs("korvane_app::app");

  // The Downloads folder does not exist yet: the export makes it.
  std::filesystem::remove_all(dir);
  // The result is nested: done is what block_on gives, *done is the export's value or error, and
  // **done is the optional path.
  const auto done = net::block_on(d.rt, export_user_data(d.client(), token, id, folder()));
  ASSERT_TRUE(done && *done);
  const std::optional<std::filesystem::path> path = **done;
  EXPECT_EQ(path->parent_path(), dir);
  EXPECT_EQ(path->filename().string().rfind("korvane-export-", 0), 0u);
  const std::string text = kit::read_file_bytes(*path).value();
  EXPECT_NE(text.back(), '\n');
  const auto doc = kit::parse_json(text);
  ASSERT_TRUE(doc);
  std::vector<std::string> keys(doc->keys().begin(), doc->keys().end());
  // Eight tables are asked for and alerts is refused, which leaves seven; exported_at and user_id
  // make nine keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"accounts", "closed_trades", "exported_at", "journal_entries", "orders",
                                            "positions", "profiles", "user_id", "user_settings"}));
  EXPECT_TRUE(doc->find("journal_entries")->is_null());
  EXPECT_EQ(doc->find("user_id")->as_string(), id);
  EXPECT_NE(doc->find("exported_at")->as_string().find("+00:00"), std::string::npos);
  ASSERT_EQ(doc->find("orders")->size(), 1u);
  EXPECT_NE(text.find("  \"orders\": [\n    {\n"), std::string::npos);
  EXPECT_TRUE(logs.any_contains("export_user_data [alerts]: "));
  EXPECT_TRUE(logs.any_contains("Exported user data to "));

  // The user id is filtered on its own column, percent-encoded.
  std::vector<std::string> targets;
  // The GET test keeps the earlier insert into orders out of the list.
  for (const auto& r : d.fake.requests())
    if (r.path.rfind("/rest/v1/", 0) == 0 && r.method == "GET") targets.push_back(r.target);
  ASSERT_EQ(targets.size(), 8u);
  // The profiles table is filtered on id, journal_entries on user_id.
  EXPECT_EQ(targets[0], "/rest/v1/profiles?select=*&id=eq." + id);
  EXPECT_EQ(targets[7], "/rest/v1/journal_entries?select=*&user_id=eq." + id);
}

TEST_F(UserDataExport, NoFolderWritesNothingAndSaysWhy) {
  const auto [id, token] = sign_in();
  LogCapture logs("korvane_app::app");
  const auto done = net::block_on(
      d.rt, export_user_data(d.client(), token, id, [] { return std::optional<std::filesystem::path>(); }));
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  EXPECT_EQ(done->error(), "no Downloads or home folder is known");
  EXPECT_TRUE(logs.any_contains("export: couldn't locate download directory"));
  // A folder that cannot be made (a file stands in its way) is named in the error.
  ASSERT_TRUE(kit::write_file_atomic(dir / "file", "x"));
  // A regular file cannot hold a folder, so creating Downloads beneath it fails on every run.
  const auto blocked = net::block_on(
      d.rt, export_user_data(d.client(), token, id, [&] { return std::optional(dir / "file" / "Downloads"); }));
  ASSERT_TRUE(blocked);
  ASSERT_FALSE(*blocked);
  EXPECT_EQ(blocked->error().rfind("cannot create " + (dir / "file" / "Downloads").string() + ": ", 0), 0u);
  // 1,700,000,000,250 ms is 1,700,000,000 whole seconds, giving 22:13:20, with 250 ms left for the
  // fraction.
  EXPECT_EQ(user_data_exported_at(std::chrono::system_clock::time_point{std::chrono::milliseconds(1'700'000'000'250)}),
            "2023-11-14T22:13:20.250+00:00");
}

}  // namespace
}  // namespace korvane::auth::test
