#pragma once
// A PostgreSQL 15 server started for a test suite in a temporary folder, with the backend's
// schema applied (twice, as a project applies it again), and SQL run as a signed-in user.
// PostgreSQL refuses to run as root, so under root the server runs as the unprivileged
// "postgres" user in a folder that user owns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::testing::pg {

namespace fs = std::filesystem;

inline constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";
inline constexpr const char* kUserA = "aaaaaaaa-0000-4000-8000-000000000001";
inline constexpr const char* kUserB = "bbbbbbbb-0000-4000-8000-000000000002";

struct RunResult {
  int status = -1;
  std::string output;  // standard output: what the tests compare
  std::string errors;  // standard error: notices, warnings and refusals
};

inline std::string read_all(int fd) {
  std::string out;
  std::array<char, 4096> buf;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) out.append(buf.data(), static_cast<size_t>(n));
  return out;
}

// Runs argv (no shell) in `cwd`, as the postgres user when we are root. The caller's working
// folder may be one postgres cannot enter (a home folder of mode 0700), so the child never
// inherits it.
inline RunResult run(std::vector<std::string> argv, const fs::path& cwd) {
  if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
  // Standard error goes to a memory file, read after the child ends: no second pipe to drain.
  const int errfd = ::memfd_create("stderr", MFD_CLOEXEC);
  if (errfd < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return {};
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errfd, 2);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  RunResult r;
  if (rc != 0) {
    ::close(pipefd[0]);
    ::close(errfd);
    r.errors = "cannot start " + argv[0];
    return r;
  }
  r.output = read_all(pipefd[0]);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::lseek(errfd, 0, SEEK_SET);
  r.errors = read_all(errfd);
  ::close(errfd);
  return r;
}

inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The source tree: KORVANE_SOURCE_DIR (set by ctest), else this file's path as the compiler
// saw it, which is relative to the build folder above the test executable.
inline fs::path source_dir() {
  if (const char* s = std::getenv("KORVANE_SOURCE_DIR"); s && *s) return s;
  const fs::path file(__FILE__);
  const fs::path base = file.is_absolute() ? fs::path() : fs::canonical("/proc/self/exe").parent_path().parent_path();
  return fs::weakly_canonical(base / file).parent_path().parent_path().parent_path().parent_path();
}

class PostgresSchema : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      enter_closed_folder();
      start_server();
    } catch (const std::exception& e) {
      setup_error_ = e.what();
    }
  }

  // As on a newcomer's machine: the suite runs from a folder of mode 0700 that the postgres
  // user cannot enter (a home folder on Debian 12).
  static void enter_closed_folder() {
    if (::geteuid() != 0) return;
    char tmpl[] = "/tmp/korvane-home-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    home_ = tmpl;
    fs::permissions(home_, fs::perms::owner_all, fs::perm_options::replace);
    saved_cwd_ = fs::current_path();
    fs::current_path(home_);
  }

  static void start_server() {
    setup_error_.clear();
    if (!fs::exists(fs::path(kPgBin) / "initdb") || !fs::exists(fs::path(kPgBin) / "pg_ctl")) {
      setup_error_ = std::string("PostgreSQL 15 is not installed (") + kPgBin +
                     "/initdb missing): install postgresql-15 (scripts/setup does)";
      return;
    }
    if (::geteuid() == 0 && !::getpwnam("postgres")) {
      setup_error_ = "running as root and the \"postgres\" user does not exist (postgresql-15 creates it)";
      return;
    }
    char tmpl[] = "/tmp/korvane-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      setup_error_ = "cannot make a temporary folder";
      return;
    }
    dir_ = tmpl;
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        setup_error_ = "cannot hand the temporary folder to postgres";
        return;
      }
    }
    // The schema files, readable by the server's user.
    for (const char* f : {"schema.sql", "scripts_schema.sql", "tests/supabase_shim.sql"}) {
      const fs::path src = source_dir() / "backend" / f;
      fs::copy_file(src, dir_ / src.filename(), fs::copy_options::overwrite_existing);
      fs::permissions(dir_ / src.filename(), fs::perms::others_read | fs::perms::owner_read | fs::perms::owner_write);
    }
    port_ = free_port();
    const std::string data = (dir_ / "data").string();
    auto init = run({std::string(kPgBin) + "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "--no-sync", "-E",
                     "UTF8", "--locale=C"},
                    dir_);
    if (init.status != 0) {
      setup_error_ = "initdb failed: " + init.output + init.errors;
      return;
    }
    auto start =
        run({std::string(kPgBin) + "/pg_ctl", "-D", data, "-w", "-t", "60", "-l", (dir_ / "log").string(), "-o",
             "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_.string() + " -c fsync=off",
             "start"},
            dir_);
    if (start.status != 0) {
      setup_error_ = "the server did not start: " + start.output + start.errors;
      return;
    }
    started_ = true;
    auto shim = psql_file(dir_ / "supabase_shim.sql");
    auto schema = psql_file(dir_ / "schema.sql");
    auto again = psql_file(dir_ / "schema.sql");  // applying twice is fine
    auto scripts = psql_file(dir_ / "scripts_schema.sql");
    auto scripts_again = psql_file(dir_ / "scripts_schema.sql");
    if (shim.status != 0 || schema.status != 0 || again.status != 0 || scripts.status != 0 || scripts_again.status != 0)
      setup_error_ = "applying the schema failed: " + shim.errors + schema.errors + again.errors + scripts.errors +
                     scripts_again.errors;
  }

  static void TearDownTestSuite() {
    if (started_)
      run({std::string(kPgBin) + "/pg_ctl", "-D", (dir_ / "data").string(), "-m", "immediate", "stop"}, dir_);
    started_ = false;
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
    if (!home_.empty()) {
      fs::current_path(saved_cwd_, ec);
      fs::remove_all(home_, ec);
    }
  }

  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  static std::vector<std::string> psql_base() {
    return {
        std::string(kPgBin) + "/psql", "-X", "-q",       "-At", "-v",      "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
        std::to_string(port_),         "-U", "postgres", "-d",  "postgres"};
  }
  static RunResult psql_file(const fs::path& f) {
    auto a = psql_base();
    a.insert(a.end(), {"-f", f.string()});
    return run(a, dir_);
  }
  // SQL run as the signed-in user `uid` (none: the administrator's own connection). With
  // `keep_rights` the connection keeps the owner's table rights but carries the user's claim:
  // what a later grant to signed-in users would let them reach.
  static RunResult sql(const std::string& statements, const char* uid = nullptr, bool keep_rights = false) {
    std::string text;
    if (uid)
      text = std::string(keep_rights ? "" : "set role authenticated; ") +
             "select set_config('request.jwt.claims', '{\"sub\":\"" + std::string(uid) + "\"}', false) \\g /dev/null\n";
    text += statements;
    // A script file, not -c: the claim line uses a psql meta-command.
    const fs::path script = dir_ / ("q" + std::to_string(++counter_) + ".sql");
    { std::ofstream(script) << text << "\n"; }
    fs::permissions(script, fs::perms::others_read | fs::perms::owner_read | fs::perms::owner_write);
    auto b = psql_base();
    b.insert(b.end(), {"-f", script.string()});
    return run(b, dir_);
  }

  static inline fs::path dir_;
  static inline fs::path home_;
  static inline fs::path saved_cwd_;
  static inline int port_ = 0;
  static inline bool started_ = false;
  static inline std::string setup_error_;
  static inline int counter_ = 0;
};

}  // namespace korvane::testing::pg
