/*
 * Tests the panic log from the text of one record up to a dying process. The layout and hook tests
 * run in this process with fixed time, thread and backtrace, so that the text can be compared
 * exactly. The FatalPath tests let a child process arm the real handlers and fail, then read in
 * the parent the log the child left behind. Both processes must therefore agree on the log's path,
 * which they do through an environment variable set by the first use of temp_file.
 */
#include "korvane-app/startup/panic_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "korvane-app/platform/thread_name.h"
#include "korvane-app/startup/panic.h"

namespace fs = std::filesystem;
using namespace korvane::app;

namespace {

// Gives an empty string when the file cannot be opened, so a missing log shows up as a failed
// search for the expected text.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of this run's own, so that suites run side by side do not share the files. The parent
// makes it (and removes it at its exit); its death-test children, started again from the test's
// beginning, inherit its name.
struct RunFolder {
  fs::path path;
  // True only in the process that made the folder. A child that removed it on exit would take away
  // the log its parent is about to read.
  bool owned = false;
  RunFolder() {
    constexpr const char* kVar = "KORVANE_PANIC_TEST_DIR";
    if (const char* dir = std::getenv(kVar); dir && *dir) {
      path = dir;
      return;
    }
    // mkdtemp replaces the X's in place, so the template must be a writable string. After the call
    // it holds the real name.
    std::string tmpl = (fs::path(::testing::TempDir()) / "korvane_panic_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary folder");
    ::setenv(kVar, tmpl.c_str(), 1);
    path = tmpl;
    owned = true;
  }
  ~RunFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (owned) fs::remove_all(path, ec);
  }
};

fs::path temp_file(const std::string& name) {
  // Made on the first call and kept until exit. The fatal tests call temp_file ahead of
  // EXPECT_EXIT, so the variable is already set when the child starts.
  static const RunFolder folder;
  return folder.path / ("korvane_" + name + ".log");
}

// Stands in for the clock, the thread name and the stack trace. The time's last field is
// milliseconds: 7 is printed as ".007".
PanicLogSources fixed_sources(std::string thread) {
  return PanicLogSources{[] { return LocalTimestamp{2026, 1, 2, 9, 5, 3, 7}; }, [thread] { return thread; },
                         [] { return std::string("  0# frame"); }};
}

TEST(PanicLog, RecordLayout) {
  PanicInfo info{PanicLocation{"src/app.cpp", 42, 7}, std::string("boom")};
  EXPECT_EQ(format_panic_record(LocalTimestamp{2026, 1, 2, 9, 5, 3, 7}, info, "main", "  0# f\n  1# g"),
            "\n=== panic at 2026-01-02 09:05:03.007 ===\n"
            "location: src/app.cpp:42:7\n"
            "thread:   main\n"
            "message:  boom\n"
            "backtrace:\n  0# f\n  1# g\n");
  // A payload without text is passed as nullopt and gets a placeholder in the record.
  PanicInfo opaque{PanicLocation{"x.cpp", 1, 2}, std::nullopt};
  EXPECT_NE(format_panic_record({}, opaque, "<unnamed>", "").find("message:  <non-string panic payload>\n"),
            std::string::npos);
}

// With a data folder the log goes into a subfolder of it. Without one it goes straight into the
// temporary folder, under a file name that carries the program's name.
TEST(PanicLog, PathFallsBackToTempFolder) {
  EXPECT_EQ(panic_log_path_for(fs::path("/home/u/.local/share"), "/tmp"),
            fs::path("/home/u/.local/share/Korvane/panic.log"));
  EXPECT_EQ(panic_log_path_for(std::nullopt, "/var/tmp"), fs::path("/var/tmp/korvane-panic.log"));
}

TEST(PanicLog, HookAppendsThenCallsPreviousHook) {
  fs::path path = temp_file("append");
  fs::remove(path);
  // Ends without a newline on purpose: a record begins with one, so its heading still starts on a
  // line of its own.
  std::ofstream(path) << "older content";
  std::vector<std::string> seen_by_previous;
  PanicHook hook = make_panic_log_hook(
      path,
      [&](const PanicInfo& i) {
        // The record is on disk before the earlier hook runs.
        EXPECT_NE(slurp(path).find("message:  " + panic_message_text(i)), std::string::npos);
        seen_by_previous.push_back(panic_message_text(i));
      },
      fixed_sources("worker-1"));
  hook(PanicInfo{PanicLocation{"a.cpp", 1, 1}, std::string("first")});
  hook(PanicInfo{PanicLocation{"b.cpp", 2, 3}, std::nullopt});
  EXPECT_EQ(seen_by_previous, (std::vector<std::string>{"first", "<non-string panic payload>"}));
  std::string text = slurp(path);
  EXPECT_TRUE(text.starts_with("older content\n=== panic at 2026-01-02 09:05:03.007 ===\n")) << text;
  // The blank line between the records comes from the newline that ends the first backtrace and
  // the one that opens the second record.
  EXPECT_NE(text.find("thread:   worker-1\nmessage:  first\nbacktrace:\n  0# frame\n\n=== panic at"), std::string::npos)
      << text;
  EXPECT_NE(text.find("location: b.cpp:2:3\n"), std::string::npos);
  fs::remove(path);
}

// The log's folder does not exist, so nothing can be written. That failure must not keep the
// earlier hook from running.
TEST(PanicLog, UnwritableLogStillReachesPreviousHook) {
  bool called = false;
  PanicHook hook = make_panic_log_hook(
      "/nonexistent-dir/x/panic.log", [&](const PanicInfo&) { called = true; }, fixed_sources("main"));
  hook(PanicInfo{{"a.cpp", 1, 1}, std::string("x")});
  EXPECT_TRUE(called);
}

TEST(ThreadName, MainUnnamedAndNamed) {
  EXPECT_EQ(korvane::platform::current_thread_name(), "main");
  std::string unnamed, named;
  std::thread([&] { unnamed = korvane::platform::current_thread_name(); }).join();
  std::thread([&] {
    // At 19 characters this is longer than the 15 that Linux keeps for a thread, yet the whole
    // name must come back.
    korvane::platform::set_current_thread_name("heatmap-persist-BTC");
    named = korvane::platform::current_thread_name();
  }).join();
  EXPECT_EQ(unnamed, "<unnamed>");
  EXPECT_EQ(named, "heatmap-persist-BTC");
}

// The fatal path: each kind of failure writes one record and exits with status 101.
class FatalPath : public ::testing::Test {
 protected:
  // In this style the child starts the test binary afresh and runs the test from its beginning,
  // rather than going on from a bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Called only inside the death-test statements, so the handlers and the hook change in the child
  // and not in the test process. The log hook takes the hook in place as its successor, which is
  // why the panic text still reaches stderr, where EXPECT_EXIT looks for it.
  static void arm(const fs::path& log) {
    install_fatal_handlers();
    set_panic_hook(make_panic_log_hook(log, take_panic_hook()));
  }
};

TEST_F(FatalPath, PanicCall) {
  fs::path log = temp_file("fatal_panic");
  fs::remove(log);
  EXPECT_EXIT(
      {
        arm(log);
        panic("explicit failure");
      },
      ::testing::ExitedWithCode(101),
      "thread 'main' panicked at .*panic_log_test.cpp:[0-9]+:[0-9]+:\nexplicit failure");
  std::string text = slurp(log);
  EXPECT_NE(text.find("thread:   main\nmessage:  explicit failure\nbacktrace:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("location: "), std::string::npos);
  fs::remove(log);
}

// An exception that leaves a thread's function ends in std::terminate, so the record has to be
// written from there, with the name of the thread that threw.
TEST_F(FatalPath, UncaughtExceptionOnUnnamedThread) {
  fs::path log = temp_file("fatal_thread");
  fs::remove(log);
  EXPECT_EXIT(
      {
        arm(log);
        std::thread([] { throw std::runtime_error("worker gave up"); }).join();
      },
      ::testing::ExitedWithCode(101), "worker gave up");
  std::string text = slurp(log);
  EXPECT_NE(text.find("thread:   <unnamed>\nmessage:  worker gave up\n"), std::string::npos) << text;
  fs::remove(log);
}

TEST_F(FatalPath, NonTextPayload) {
  fs::path log = temp_file("fatal_payload");
  fs::remove(log);
  // Not derived from std::exception, so there is no what() to take a message from.
  struct NotAnException {};
  EXPECT_EXIT(
      {
        arm(log);
        std::thread([] { throw NotAnException{}; }).join();
      },
      ::testing::ExitedWithCode(101), "<non-string panic payload>");
  EXPECT_NE(slurp(log).find("message:  <non-string panic payload>\n"), std::string::npos);
  fs::remove(log);
}

TEST_F(FatalPath, FatalSignal) {
  fs::path log = temp_file("fatal_signal");
  fs::remove(log);
  EXPECT_EXIT(
      {
        arm(log);
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(101), "SIGSEGV");
  EXPECT_NE(slurp(log).find("message:  fatal signal SIGSEGV"), std::string::npos);
  fs::remove(log);
}

// A signal nothing handles leaves its record and still ends the process by that signal.
TEST_F(FatalPath, SignalsThatEndTheProcessLeaveARecord) {
  // Unlike SIGSEGV, which ends in status 101, these must still end the child by the signal itself,
  // so that its parent sees the true cause. The _Exit(0) is reached only if the signal did not end
  // the child, and then fails the test.
  const std::pair<int, const char*> cases[] = {{SIGHUP, "SIGHUP (hangup)"},
                                               {SIGQUIT, "SIGQUIT (quit)"},
                                               {SIGUSR1, "SIGUSR1 (user signal 1)"},
                                               {SIGALRM, "SIGALRM (alarm clock)"}};
  for (const auto& [sig, text] : cases) {
    fs::path log = temp_file("fatal_ending");
    fs::remove(log);
    EXPECT_EXIT(
        {
          arm(log);
          std::raise(sig);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_NE(slurp(log).find(std::string("message:  fatal signal ") + text), std::string::npos) << text;
    fs::remove(log);
  }
}

// A write to a pipe whose reader is gone fails with EPIPE instead of ending the process.
TEST_F(FatalPath, ABrokenPipeIsAnErrorNotAnEnd) {
  fs::path log = temp_file("fatal_pipe");
  fs::remove(log);
  // The exit status tells which step went wrong: 2 means no pipe, 3 means the write did not fail
  // with EPIPE, and 7 means it did and the raised SIGPIPE was survived as well.
  EXPECT_EXIT(
      {
        arm(log);
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::close(fds[0]);
        const bool epipe = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
        std::raise(SIGPIPE);
        std::_Exit(epipe ? 7 : 3);
      },
      ::testing::ExitedWithCode(7), "");
  // A broken pipe is no panic, so not even an empty log may appear.
  EXPECT_FALSE(fs::exists(log));
}

}  // namespace
