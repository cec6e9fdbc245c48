#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "korvane-app/auth/session.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/job.h"
#include "testing/wait.h"

namespace korvane::auth {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::MemoryStore;
using test::ScopedEnv;

constexpr const char* kFull =
    R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":3600,"expires_at":1700003600,)"
    R"("user":{"id":"u1","email":"a@x.io","user_metadata":{"display_name":"A"},"aud":"x"},"extra":1})";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SessionJson, ReadsTheSixKeysAndWritesOnlyTheNineValues) {
  auto s = session_from_json(kFull);
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(
      session_to_json(*s),
      R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":3600,"expires_at":1700003600,)"
      R"("user":{"id":"u1","email":"a@x.io","user_metadata":{"display_name":"A"}}})");
  auto bare = session_from_json(
      R"({"access_token":"a","refresh_token":"r","token_type":"t","expires_in":-1,"expires_at":0,"user":{"id":"u","email":null}})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(session_to_json(*bare),
            R"({"access_token":"a","refresh_token":"r","token_type":"t","expires_in":-1,"expires_at":0,)"
            R"("user":{"id":"u","email":null,"user_metadata":null}})");
  auto back = session_from_record(session_to_record(*s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *s);
}

TEST(SessionJson, RefusesIncompleteOrMalformedSessions) {
  for (
      const char* text : {
          R"({"access_token":"a","refresh_token":"r","token_type":"t","expires_in":1,"user":{"id":"u"}})",
          R"({"access_token":"a","refresh_token":"r","token_type":"t","expires_in":1.0,"expires_at":1,"user":{"id":"u"}})",
          R"({"access_token":"a","refresh_token":"r","token_type":"t","expires_in":1e3,"expires_at":1,"user":{"id":"u"}})",
          R"({"access_token":"a","access_token":"b","refresh_token":"r","token_type":"t","expires_in":1,"expires_at":1,"user":{"id":"u"}})",
          R"({"access_token":"a","refresh_token":"r","token_type":"t","expires_in":1,"expires_at":1,"user":{}})",
          R"([])",
      }) {
    EXPECT_FALSE(session_from_json(text)) << text;
  }
}

TEST(SessionJson, RefusesControlCharactersInTheTokens) {
  // A CR/LF in a token would add request headers of its own.
  for (
      const char* text : {
          R"({"access_token":"a\r\nX-Evil: 1","refresh_token":"r","token_type":"t","expires_in":1,"expires_at":1,"user":{"id":"u"}})",
          R"({"access_token":"a","refresh_token":"r\n","token_type":"t","expires_in":1,"expires_at":1,"user":{"id":"u"}})",
          R"({"access_token":"a","refresh_token":"r","token_type":"bearer\u0000","expires_in":1,"expires_at":1,"user":{"id":"u"}})",
          R"({"access_token":"a\u007f","refresh_token":"r","token_type":"t","expires_in":1,"expires_at":1,"user":{"id":"u"}})",
      }) {
    auto s = session_from_json(text);
    ASSERT_FALSE(s) << text;
    EXPECT_NE(s.error().message.find("holds a control character"), std::string::npos) << s.error().to_string();
  }
}

class SessionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane-session-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    storage_ = SessionStorage{&store_, dir_ / "korvane" / "session.json"};
    session_ = *session_from_json(kFull);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  MemoryStore store_;
  SessionStorage storage_;
  AuthSession session_;
};

TEST_F(SessionStore, KeyringSwitch) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{std::nullopt, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false}, {"false", false}};
  for (const auto& c : cases) {
    ScopedEnv e("KORVANE_NO_KEYRING", c.value);
    EXPECT_EQ(keyring_enabled(), c.on) << c.value.value_or("<unset>");
  }
}

TEST_F(SessionStore, KeyringSaveRemovesAnOlderFileAndClearEmptiesBoth) {
  ScopedEnv e("KORVANE_NO_KEYRING", std::nullopt);
  fs::create_directories(storage_.file->parent_path());
  std::ofstream(*storage_.file) << kFull;
  save_session(storage_, session_);
  EXPECT_EQ(store_.secret, session_to_json(session_));
  // The refresh token is not left in clear beside the keyring's copy.
  EXPECT_FALSE(fs::exists(*storage_.file));
  EXPECT_EQ(load_session(storage_), session_);
  clear_session(storage_);
  EXPECT_FALSE(store_.secret);
  EXPECT_FALSE(load_session(storage_));
}

// A sign-out whose keyring removal is never confirmed (the keyring did not answer in time)
// still leaves nothing the next start loads, even once the keyring answers again and still
// holds the entry; the start after a confirmed removal reads the keyring again.
TEST_F(SessionStore, AClearTheKeyringNeverConfirmsLeavesNoSessionToLoad) {
  ScopedEnv e("KORVANE_NO_KEYRING", std::nullopt);
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "in place");
    save_session(storage_, session_);
    store_.unreachable = true;
    SessionStorage storage = background ? in_background(storage_) : storage_;
    clear_session(storage);
    storage = {};  // the end of the run: what is queued is done
    store_.unreachable = false;
    ASSERT_TRUE(store_.secret);  // the removal never reached the keyring
    EXPECT_FALSE(load_session(storage_));
    EXPECT_FALSE(store_.secret);  // removed at that start, the keyring answering
    AuthSession next = session_;
    next.user.id = "u2";
    save_session(storage_, next);
    EXPECT_EQ(load_session(storage_), next);
    clear_session(storage_);
    EXPECT_FALSE(fs::exists(*cleared_marker_path(storage_)));
  }
}

// A keyring that refuses each write, once let go: a save waits in it meanwhile.
class HeldRefusingStore final : public platform::CredentialStore {
 public:
  std::promise<void> let_go;
  std::expected<std::optional<std::string>, std::string> get() override { return std::optional<std::string>{}; }
  std::expected<void, std::string> set(const std::string&) override {
    held_.wait();
    return std::unexpected("locked collection");
  }
  std::expected<void, std::string> remove() override { return {}; }

 private:
  std::shared_future<void> held_ = let_go.get_future().share();
};

// With the keyring asked in the background, a save asked for before a clear writes no file
// after it, though its keyring call ends only then; and a load runs after the save before it.
TEST_F(SessionStore, BackgroundSavesAndClearsKeepTheirOrder) {
  ScopedEnv e("KORVANE_NO_KEYRING", std::nullopt);
  HeldRefusingStore held;
  {
    SessionStorage storage = in_background(SessionStorage{&held, storage_.file});
    save_session(storage, session_);
    clear_session(storage);
    held.let_go.set_value();
  }
  EXPECT_FALSE(fs::exists(*storage_.file));
  SessionStorage storage = in_background(storage_);
  save_session(storage, session_);
  auto load = load_session_in_background(storage);
  ASSERT_TRUE(load);
  ASSERT_TRUE(korvane::testing::wait_until([&] { return load->finished(); }));
  const auto got = load->take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], session_);
}

TEST_F(SessionStore, RefusedKeyringFallsBackToAPrivateFile) {
  ScopedEnv e("KORVANE_NO_KEYRING", std::nullopt);
  LogCapture log("korvane_app::auth::session");
  store_.refuse_writes = true;
  save_session(storage_, session_);  // the folder is created
  EXPECT_TRUE(log.any_contains("keyring set: locked collection"));
  EXPECT_TRUE(log.any_contains("session stored in the file"));
  ASSERT_TRUE(fs::exists(*storage_.file));
  struct stat st {};
  ASSERT_EQ(::stat(storage_.file->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(read(*storage_.file), session_to_json(session_));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(session_.refresh_token + "\""), std::string::npos);
  // Next start: the store has no entry, the file is loaded.
  EXPECT_EQ(load_session(storage_), session_);
  // A store holding something that is not a session: the file is tried.
  store_.secret = "not json";
  EXPECT_EQ(load_session(storage_), session_);
}

TEST_F(SessionStore, WithoutKeyringOnlyTheFileIsUsed) {
  ScopedEnv e("KORVANE_NO_KEYRING", "1");
  save_session(storage_, session_);
  EXPECT_EQ(store_.sets, 0);
  EXPECT_EQ(load_session(storage_), session_);
  std::ofstream(*storage_.file) << "{\"access_token\":1}";
  EXPECT_FALSE(load_session(storage_));
  clear_session(storage_);
  EXPECT_FALSE(fs::exists(*storage_.file));
}

// Another terminal saving at the same moment has its own temporary file: a save neither
// removes it nor renames it into place, and leaves no temporary file of its own behind.
TEST_F(SessionStore, ASaveLeavesAnotherWritersTemporaryFileAlone) {
  ScopedEnv e("KORVANE_NO_KEYRING", "1");
  fs::create_directories(storage_.file->parent_path());
  const fs::path theirs = storage_.file->string() + ".tmp";
  std::ofstream(theirs) << "{\"access_token\":";  // half written, still in flight
  save_session(storage_, session_);
  save_session(storage_, session_);
  EXPECT_EQ(read(theirs), "{\"access_token\":");
  EXPECT_EQ(load_session(storage_), session_);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(storage_.file->parent_path()))
    if (entry.path() != theirs && entry.path().extension() == ".tmp") left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(SessionStore, TheFolderIsPrivateAndAFileOthersCanReadIsTightened) {
  ScopedEnv e("KORVANE_NO_KEYRING", "1");
  LogCapture log("korvane_app::auth::session");
  const mode_t old_mask = ::umask(0);  // the loosest umask a user can have
  save_session(storage_, session_);
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(storage_.file->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);

  fs::permissions(*storage_.file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  EXPECT_EQ(load_session(storage_), session_);
  ASSERT_EQ(::stat(storage_.file->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_TRUE(log.any_contains("was readable by other users; made private (0600)"));
}

// A file refused (past the bound, or not reading) is moved aside unread, private to the user, so
// that the sign-in's save cannot replace it; a sign-out takes the copies with the file.
TEST_F(SessionStore, AFileRefusedIsKeptAsideUnreadUntilTheSignOut) {
  ScopedEnv e("KORVANE_NO_KEYRING", "1");
  LogCapture log("korvane_app::auth::session");
  const auto copies_of = [&](std::string_view kind) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(storage_.file->parent_path()))
      if (entry.path().filename().string().starts_with("session.json." + std::string(kind) + "-"))
        found.push_back(entry.path());
    return found;
  };
  save_session(storage_, session_);
  // A session padded to a gigabyte (sparse on disk): reading it whole would take that much.
  fs::resize_file(*storage_.file, std::uintmax_t{1} << 30);
  fs::permissions(*storage_.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                  fs::perm_options::replace);
  EXPECT_FALSE(load_session(storage_));
  EXPECT_TRUE(log.any_contains("more than 65536; ignored")) << (log.lines().empty() ? "" : log.lines().back());
  save_session(storage_, session_);
  EXPECT_EQ(load_session(storage_), session_);
  std::ofstream(*storage_.file, std::ios::trunc) << "{\"access_token\":1}";
  EXPECT_FALSE(load_session(storage_));
  save_session(storage_, session_);

  const auto big = copies_of("oversized");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(fs::file_size(big[0]), std::uintmax_t{1} << 30);
  const auto unread = copies_of("unreadable");
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(read(unread[0]), "{\"access_token\":1}");
  for (const fs::path& copy : {big[0], unread[0]}) {
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600) << copy;
  }
  clear_session(storage_);
  EXPECT_TRUE(copies_of("oversized").empty());
  EXPECT_TRUE(copies_of("unreadable").empty());
}

// A session the reader would refuse is not written: the file stays as it was.
TEST_F(SessionStore, ASessionPastTheFileBoundIsNotWritten) {
  ScopedEnv e("KORVANE_NO_KEYRING", "1");
  LogCapture log("korvane_app::auth::session");
  save_session(storage_, session_);
  const std::string before = read(*storage_.file);
  AuthSession big = session_;
  big.user.user_metadata = kit::JsonValue(std::string(kSessionFileMaxBytes, 'x'));
  save_session(storage_, big);
  EXPECT_EQ(read(*storage_.file), before);
  EXPECT_TRUE(log.any_contains("more than the 65536 a session file holds"));
  EXPECT_EQ(load_session(storage_), session_);
}

}  // namespace
}  // namespace korvane::auth
