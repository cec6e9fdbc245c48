// Starts the real program on X screens of several sizes, waits until the part of its window
// that lies on the screen shows a drawn frame, then asks it to quit the way a desktop session
// does (SIGTERM). And a restart: what the program stored comes back (drawings included).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/docking/dock_state.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/fib.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-core/chart_types/chart_json.h"
#include "testing/display.h"
#include "testing/fake_backend.h"
#include "testing/fake_binance.h"
#include "testing/market_double.h"
#include "testing/test_ca.h"
#include "testing/wait.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

namespace kit = korvane::kit;
namespace state = korvane::state;
namespace ui = korvane::ui;

std::string run_capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

std::uint32_t be32(const std::string& d, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

struct Box {
  long x = 0, y = 0, width = 0, height = 0;
};

// Distinct pixel values inside `box` of an XWD dump of the screen (stops counting at `limit`);
// -1 when it is not a dump.
int distinct_colours(const std::string& xwd, Box box, int limit) {
  if (xwd.size() < 100) return -1;
  std::uint32_t header_size = be32(xwd, 0), width = be32(xwd, 16), height = be32(xwd, 20);
  std::uint32_t bpp = be32(xwd, 44), bytes_per_line = be32(xwd, 48), ncolors = be32(xwd, 76);
  std::size_t data = header_size + std::size_t{ncolors} * 12;
  if (bpp % 8 != 0 || bpp == 0 || xwd.size() < data + std::size_t{bytes_per_line} * height) return -1;
  auto x0 = static_cast<std::uint32_t>(std::clamp<long>(box.x, 0, width));
  auto y0 = static_cast<std::uint32_t>(std::clamp<long>(box.y, 0, height));
  auto x1 = static_cast<std::uint32_t>(std::clamp<long>(box.x + box.width, 0, width));
  auto y1 = static_cast<std::uint32_t>(std::clamp<long>(box.y + box.height, 0, height));
  std::set<std::string> seen;
  for (std::uint32_t y = y0; y < y1; y += 2) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      seen.insert(xwd.substr(data + std::size_t{y} * bytes_per_line + std::size_t{x} * (bpp / 8), bpp / 8));
      if (static_cast<int>(seen.size()) >= limit) return limit;
    }
  }
  return static_cast<int>(seen.size());
}

// The window's place on the screen, from `xdotool getwindowgeometry --shell`.
std::optional<Box> window_box(const std::string& on_display, const std::string& window) {
  std::string out = run_capture(on_display + "xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
  Box b;
  int found = 0;
  for (auto [name, field] : {std::pair{"X=", &b.x}, {"Y=", &b.y}, {"WIDTH=", &b.width}, {"HEIGHT=", &b.height}}) {
    auto at = out.find(std::string("\n") + name);
    if (at == std::string::npos && out.starts_with(name))
      at = 0;
    else if (at != std::string::npos)
      ++at;
    if (at == std::string::npos) continue;
    *field = std::strtol(out.c_str() + at + std::strlen(name), nullptr, 10);
    ++found;
  }
  if (found != 4) return std::nullopt;
  return b;
}

// An X server of its own with one screen of the given size; it picks a free display number.
// It never resets: by default an X server resets once its last client leaves, and a program
// started again at once (a restart) could meet the reset and find no display.
class OwnScreen {
 public:
  explicit OwnScreen(const std::string& size) {
    if (run_capture("command -v Xvfb").empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]), screen = size + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid_ != 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnScreen() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  OwnScreen(const OwnScreen&) = delete;
  OwnScreen& operator=(const OwnScreen&) = delete;
  // Empty when no X server could be started.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// The program next to this test executable in the build tree.
fs::path program_path() {
  const char* bin_dir = std::getenv("KORVANE_BINARY_DIR");
  return bin_dir != nullptr ? fs::path(bin_dir) / "korvane-app" / "korvane"
                            : fs::read_symlink("/proc/self/exe").parent_path() / "korvane";
}

// Looks again until `seen` holds. A look costs a screenshot of another program, so looks are
// paced; only a hang reaches the bound.
bool until_seen(const std::function<bool()>& seen) {
  const auto end = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
  while (!seen()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

// A run of the real program on `display` with private data and config folders under `home`,
// no relay and every exchange pointed at a closed local port, so nothing leaves the machine.
class Program {
 public:
  // `market`: the environment of a market double (it replaces the closed exchange port and the
  // switched-off relay).
  Program(const fs::path& home, const std::string& display, const std::string& exchange_base = "http://127.0.0.1:9",
          const std::vector<std::pair<std::string, std::string>>& market = {}) {
    std::vector<std::pair<std::string, std::string>> own = {{"KORVANE_BROKER_URL", ""},
                                                            {"KORVANE_EXCHANGE_BASE", exchange_base}};
    for (const auto& [name, value] : market) {
      std::erase_if(own, [&](const auto& e) { return e.first == name; });
      own.emplace_back(name, value);
    }
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      std::string_view kv(*e);
      if (kv.starts_with("XDG_DATA_HOME=") || kv.starts_with("XDG_CONFIG_HOME=") ||
          kv.starts_with("KORVANE_SENTRY_DSN=") || kv.starts_with("DISPLAY=") || kv.starts_with("KORVANE_BROKER_"))
        continue;
      if (std::any_of(own.begin(), own.end(), [&](const auto& o) { return kv.starts_with(o.first + "="); })) continue;
      env_strings.emplace_back(kv);
    }
    env_strings.push_back("XDG_DATA_HOME=" + home.string());
    env_strings.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    for (const auto& [name, value] : own) env_strings.push_back(name + "=" + value);
    env_strings.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env_strings.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program_path().string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ != 0; }
  // Still running; otherwise its wait status in `status`.
  bool running(int& status) { return pid_ != 0 && ::waitpid(pid_, &status, WNOHANG) == 0; }

  // Asks it to quit as a desktop session does; its wait status, or nothing when it hung (it
  // is then killed).
  std::optional<int> terminate() {
    // No program: kill(0, ...) would signal the whole process group, the test runner's included.
    if (pid_ == 0) return std::nullopt;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!until_seen([&] { return ::waitpid(pid_, &status, WNOHANG) != 0; })) return std::nullopt;
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
};

// Waits until the program's window shows at least two colours; the window id, or "" when it
// did not within a minute (or the program ended).
std::string wait_for_drawn_window(Program& program, const std::string& on_display) {
  std::string window;
  bool ended = false;
  const bool drawn = until_seen([&] {
    int status = 0;
    if (!program.running(status)) return ended = true;
    if (window.empty()) {
      std::string ids =
          run_capture(on_display + "xdotool search --onlyvisible --name '^Korvane Terminal$' 2>/dev/null");
      if (auto nl = ids.find('\n'); nl != std::string::npos && nl > 0) window = ids.substr(0, nl);
    }
    if (window.empty()) return false;
    // What a user sees: the screen inside the window's rectangle.
    auto box = window_box(on_display, window);
    return box && distinct_colours(run_capture(on_display + "xwd -silent -root 2>/dev/null"), *box, 2) >= 2;
  });
  return drawn && !ended ? window : "";
}

void require_x_tools() {
  for (const char* tool : {"xdotool", "xwd"})
    ASSERT_FALSE(run_capture(std::string("command -v ") + tool).empty()) << tool << " is not installed";
}

class Smoke : public ::testing::TestWithParam<const char*> {};

TEST_P(Smoke, WindowDrawsAndClosesOnTerminate) {
  OwnScreen screen(GetParam());
  std::string display = screen.display();
  if (display.empty()) {
    // No Xvfb here: the display of the test run, whatever its size, for one of the sizes.
    const char* outer = std::getenv("DISPLAY");
    if (outer == nullptr || *outer == '\0' || std::string_view(GetParam()) != "1920x1080")
      KORVANE_SKIP_WITHOUT_DISPLAY("no X display of this size");
    display = outer;
  }
  const std::string on_display = "DISPLAY=" + display + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();

  fs::path home = fs::path(::testing::TempDir()) / ("korvane_smoke_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  Program program(home, display);
  ASSERT_TRUE(program.started());
  EXPECT_FALSE(wait_for_drawn_window(program, on_display).empty())
      << "no drawn window titled Korvane Terminal on a " << GetParam() << " screen";

  auto status = program.terminate();
  ASSERT_TRUE(status) << "the program did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(fs::exists(home / "Korvane" / "panic.log"));
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, Smoke, ::testing::Values("1280x800", "1280x1024", "1920x1080"),
                         [](const auto& info) { return std::string(info.param); });

// The colour of the screen pixel at (x, y) of an XWD dump of a true-colour screen.
std::optional<kit::Color> pixel_at(const std::string& xwd, long x, long y) {
  if (xwd.size() < 100) return std::nullopt;
  std::uint32_t header_size = be32(xwd, 0), width = be32(xwd, 16), height = be32(xwd, 20);
  std::uint32_t byte_order = be32(xwd, 28), bpp = be32(xwd, 44), bytes_per_line = be32(xwd, 48);
  std::uint32_t ncolors = be32(xwd, 76);
  if (bpp != 32 || x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height))
    return std::nullopt;
  std::size_t at = header_size + std::size_t{ncolors} * 12 + static_cast<std::size_t>(y) * bytes_per_line +
                   static_cast<std::size_t>(x) * 4;
  if (xwd.size() < at + 4) return std::nullopt;
  std::uint32_t v = be32(xwd, at);
  if (byte_order == 0) v = __builtin_bswap32(v);  // least significant byte first
  auto channel = [&](std::uint32_t mask) { return static_cast<std::uint8_t>((v & mask) >> std::countr_zero(mask)); };
  return kit::rgba(channel(be32(xwd, 56)), channel(be32(xwd, 60)), channel(be32(xwd, 64)));
}

// The status bar's colour, a little above the bottom edge of the window.
std::optional<kit::Color> status_bar_colour(const std::string& on_display, const std::string& window) {
  auto box = window_box(on_display, window);
  if (!box) return std::nullopt;
  return pixel_at(run_capture(on_display + "xwd -silent -root 2>/dev/null"), box->x + 40, box->y + box->height - 6);
}

// The first screen is the sign-in screen; "Continue offline (read-only)" sits centred 24 px
// below its card, whose place follows the window's height.
void continue_offline(const std::string& on_display, const std::string& window) {
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  const double h = static_cast<double>(box->height);
  const bool tall = h >= 220 + 372;
  const double top = std::max((h - 372 - (tall ? 120 : 40)) * 0.5, 24.0);
  const double card_top = top + (tall ? 56 + 14 + 20 + 4 + 9.5 + 28 : 0);
  const long x = box->x + box->width / 2;
  const long y = box->y + static_cast<long>(card_top + 372 + 18 + 6);
  run_capture(on_display + "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1 2>/dev/null");
}

// A stored theme and language come back on the screen and in the state file, twice.
TEST(Restart, StoredStateComesBack) {
  OwnScreen screen("1920x1080");
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();

  fs::path home = fs::path(::testing::TempDir()) / ("korvane_restart_" + std::to_string(::getpid()));
  fs::remove_all(home);
  const fs::path state_file = home / "config" / "korvane" / "app_state.json";
  const kit::Color bar = kit::rgba(200, 30, 160);
  ui::ThemeColors theme = ui::default_theme();
  theme.preset = ui::ThemePreset::Custom;
  theme.bg1 = theme.custom_colors.bg1 = bar;
  state::SettingsSnapshot prepared;
  prepared.theme = ui::persisted_theme_to_value(ui::persisted_theme_from_theme(theme));
  prepared.panel_settings = kit::JsonValue::object();
  prepared.panel_settings->set("lang", kit::JsonValue("German"));
  ASSERT_TRUE(state::save_app_state(state_file, prepared));
  // The first-run tour would dim the status bar; this user has finished it.
  std::ofstream(state_file.parent_path() / "onboarding.json") << R"({"seen": true, "current": "Done"})";

  for (int run = 0; run < 2; ++run) {
    Program program(home, screen.display());
    ASSERT_TRUE(program.started());
    std::string window = wait_for_drawn_window(program, on_display);
    ASSERT_FALSE(window.empty()) << "run " << run;
    // The sign-in screen first (the first drawn screen): no status bar yet.
    EXPECT_NE(status_bar_colour(on_display, window), std::optional(bar)) << "run " << run;
    continue_offline(on_display, window);
    std::optional<kit::Color> seen;
    until_seen([&] { return (seen = status_bar_colour(on_display, window)) == bar; });
    EXPECT_EQ(seen, std::optional(bar)) << "run " << run;
    auto status = program.terminate();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "run " << run;

    auto saved = state::load_app_state(state_file);
    ASSERT_TRUE(saved && saved->theme && saved->panel_settings) << "run " << run;
    auto saved_theme = ui::persisted_theme_from_value(*saved->theme);
    ASSERT_TRUE(saved_theme);
    EXPECT_EQ(ui::theme_from_persisted(*saved_theme).bg1, bar);
    EXPECT_EQ(saved->panel_settings->find("lang")->as_string(), "German");
    EXPECT_NE(saved->panel_settings->find("saved_at_ms"), nullptr);
  }
  fs::remove_all(home);
}

// Pixels inside `box` (every second one each way) that `keep` takes.
template <class Keep>
int count_pixels(const std::string& xwd, Box box, Keep keep) {
  int n = 0;
  for (long y = box.y; y < box.y + box.height; y += 2)
    for (long x = box.x; x < box.x + box.width; x += 2)
      if (auto p = pixel_at(xwd, x, y))
        if (keep(*p)) ++n;
  return n;
}

// Pixels of `box` that differ between two dumps of the screen, as a fraction of the box.
double changed_fraction(const std::string& before, const std::string& after, Box box) {
  long changed = 0, all = 0;
  for (long y = box.y; y < box.y + box.height; y += 2)
    for (long x = box.x; x < box.x + box.width; x += 2) {
      ++all;
      if (pixel_at(before, x, y) != pixel_at(after, x, y)) ++changed;
    }
  return all == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(all);
}

// The core of the theme's label and menu texts: light and nearly grey (candles are blue or red).
bool grey_text(kit::Color p) {
  return p.r > 100 && p.g > 100 && p.b > 100 && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 40;
}

// The middle of the first band of screen rows in `box` with a pixel that `keep` takes (a line
// of text), when no row of `gap` beside it has one; none when there is no such band.
template <class Keep>
std::optional<long> first_band_middle(const std::string& xwd, Box box, Keep keep, std::optional<Box> gap = {}) {
  auto holds = [&](Box b, long y) { return count_pixels(xwd, {b.x, y, b.width, 1}, keep) > 0; };
  std::optional<long> top;
  for (long y = box.y; y <= box.y + box.height; ++y) {
    const bool in = y < box.y + box.height && holds(box, y);
    if (in && gap && holds(*gap, y)) return std::nullopt;
    if (in && !top) top = y;
    if (!in && top) return (*top + y - 1) / 2;
  }
  return std::nullopt;
}

// Pixels inside `box` within `tolerance` of `c` on every channel.
int pixels_near(const std::string& xwd, Box box, kit::Color c, int tolerance = 2) {
  return count_pixels(xwd, box, [&](kit::Color p) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
  });
}

// A private home for one run whose user has finished the first-run tour (it would dim the chart).
fs::path home_without_tour(const std::string& name) {
  fs::path home = fs::path(::testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "config" / "korvane");
  std::ofstream(home / "config" / "korvane" / "onboarding.json") << R"({"seen": true, "current": "Done"})";
  return home;
}

// A new user's first start against the exchange double: the first chart fills with the
// history the double serves, in the theme's rising and falling body colours.
TEST(FirstStart, ChartShowsCandlesFromTheExchange) {
  OwnScreen screen("1920x1080");
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::FakeBinanceRest exchange;
  exchange.add_symbol("BTCUSDT", 42000.0);

  const fs::path home = home_without_tour("korvane_first_start");
  Program program(home, screen.display(), exchange.base_url());
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  continue_offline(on_display, window);
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  const ui::ThemeColors theme = ui::default_theme();
  int rising = 0, falling = 0;
  until_seen([&] {
    const std::string shot = run_capture(on_display + "xwd -silent -root 2>/dev/null");
    // Blending on the way to the screen shades the bodies by a few per cent.
    rising = pixels_near(shot, *box, theme.candle_bull_body, 24);
    falling = pixels_near(shot, *box, theme.candle_bear_body, 24);
    return rising + falling >= 40;
  });
  if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
    run_capture(on_display + "xwd -silent -root > " + keep);
  // The double's bars may all close the same way in the visible range, whatever the hour.
  EXPECT_GE(rising + falling, 40) << "candle bodies in the theme's colours: " << rising << " rising, " << falling
                                  << " falling";
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

// Screen rows inside `box` with at least 40 bright cream pixels (every second one counted): the
// colour map's top end draws such rows where the book is thick; a dashed price line is one row,
// text is grey or bluish, candles are red or blue.
int warm_rows(const std::string& xwd, Box box) {
  int rows = 0;
  for (long y = box.y; y < box.y + box.height; ++y)
    if (count_pixels(xwd, {box.x, y, box.width, 1},
                     [](kit::Color p) { return p.r + p.g + p.b > 400 && p.b + 8 < p.g && p.r + 40 > p.g; }) >= 40)
      ++rows;
  return rows;
}

// A user whose stored chart is an order-book heatmap, against the market double: the chart fills
// with the depth the relay streams.
TEST(FirstStart, HeatmapChartShowsTheRelaysDepth) {
  OwnScreen screen("1280x800");
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::MarketDouble market;

  const fs::path home = home_without_tour("korvane_heatmap");
  const fs::path config = home / "config" / "korvane";
  korvane::chart::ChartWindowState chart = korvane::chart::new_chart_window_state();
  chart.view.chart_type = static_cast<std::uint8_t>(korvane::chart_types::ChartType::Heatmap);
  state::ChartStateMap charts;
  charts.entries.emplace("1", korvane::chart::chart_state_to_persisted(chart));
  state::SettingsSnapshot prepared;
  prepared.panel_settings = kit::JsonValue::object();
  // Charts come back with the layout that shows them: the first start's.
  prepared.panel_settings->set("live_workspace",
                               state::live_workspace_to_value(korvane::workspaces::live_workspace_record(
                                   korvane::workspaces::startup_workspace_state())));
  prepared.panel_settings->set("charts", state::chart_state_map_to_value(charts));
  ASSERT_TRUE(state::save_app_state(config / "app_state.json", prepared));

  Program program(home, screen.display(), "http://127.0.0.1:9", market.environment());
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  continue_offline(on_display, window);
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  int warm = 0;
  until_seen([&] { return (warm = warm_rows(run_capture(on_display + "xwd -silent -root 2>/dev/null"), *box)) >= 4; });
  if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
    run_capture(on_display + "xwd -silent -root > " + keep);
  EXPECT_GE(warm, 4) << "no thick order-book levels painted by the heatmap";
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

// The part of `box` from fractions (x0, y0) to (x1, y1) of its width and height.
Box sub_box(Box box, double x0, double y0, double x1, double y1) {
  return {box.x + static_cast<long>(box.width * x0), box.y + static_cast<long>(box.height * y0),
          static_cast<long>(box.width * (x1 - x0)), static_cast<long>(box.height * (y1 - y0))};
}

// A chart with a DOM above a tape at its right, all three in link group 1, stored for the next
// start in `home`.
void store_dom_tape_layout(const fs::path& home) {
  namespace docking = korvane::docking;
  korvane::workspaces::WorkspaceState ws = korvane::workspaces::startup_workspace_state();
  docking::DockState dock = docking::DockState::with_tabs({docking::chart_panel(1)});
  docking::split_node(dock.surfaces[0].tree, 0, docking::Side::Right, 0.6f,
                      {docking::panel(docking::PanelKind::Dom, 0)});  // chart 1, DOM 2
  docking::split_node(dock.surfaces[0].tree, 2, docking::Side::Below, 0.55f,
                      {docking::panel(docking::PanelKind::Tape, 0)});  // DOM 3, tape 4
  ws.tabs.resize(1);
  ws.tabs[0].dock = dock;
  korvane::chart::ChartWindowState chart = korvane::chart::new_chart_window_state();
  chart.view.link_group = 1;
  state::PanelBundle bundle;
  bundle.live_workspace = korvane::workspaces::live_workspace_record(ws);
  bundle.charts.entries.emplace("1", korvane::chart::chart_state_to_persisted(chart));
  bundle.panel_link_groups.entries = {{docking::panel(docking::PanelKind::Dom, 0), 1},
                                      {docking::panel(docking::PanelKind::Tape, 0), 1}};
  state::SettingsSnapshot prepared;
  prepared.panel_settings = state::panel_bundle_to_value(bundle);
  ASSERT_TRUE(state::save_app_state(home / "config" / "korvane" / "app_state.json", prepared));
}

// The layout above filling with the relay's data: the ladder with green bid and red ask bars,
// the tape with buy and sell rows.
void expect_dom_and_tape_fill(const std::string& on_display, Box box, const std::string& tag) {
  // The market buttons sit above 0.3 of the height at both sizes; below them, the ladder rows.
  const Box dom = sub_box(box, 0.62, 0.08, 0.99, 0.5), ladder = sub_box(box, 0.62, 0.3, 0.99, 0.5),
            tape = sub_box(box, 0.62, 0.6, 0.99, 0.95);
  auto green = [](kit::Color p) { return p.g > p.r + 40 && p.g > p.b + 15; };
  auto red = [](kit::Color p) { return p.r > p.g + 40 && p.r > p.b + 15; };
  int dom_green = 0, dom_red = 0, depth_bars = 0, tape_green = 0, tape_red = 0;
  until_seen([&] {
    const std::string shot = run_capture(on_display + "xwd -silent -root 2>/dev/null");
    dom_green = count_pixels(shot, dom, green);
    dom_red = count_pixels(shot, dom, red);
    depth_bars = count_pixels(shot, ladder, [&](kit::Color p) { return green(p) || red(p); });
    tape_green = count_pixels(shot, tape, green);
    tape_red = count_pixels(shot, tape, red);
    return dom_green >= 200 && dom_red >= 200 && depth_bars >= 100 && tape_green >= 40 && tape_red >= 40;
  });
  if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
    run_capture(on_display + "xwd -silent -root > " + keep + "." + tag);
  EXPECT_GE(dom_green, 200) << "the buy button and bid bars";
  EXPECT_GE(dom_red, 200) << "the sell button and ask bars";
  EXPECT_GE(depth_bars, 100) << "depth bars on the ladder rows";
  EXPECT_GE(tape_green, 40) << "buy rows and the buy share on the tape";
  EXPECT_GE(tape_red, 40) << "sell rows and the sell share on the tape";
}

class DomTapeSmoke : public ::testing::TestWithParam<const char*> {};

TEST_P(DomTapeSmoke, LadderAndTapeFillBesideALinkedChart) {
  OwnScreen screen(GetParam());
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::MarketDouble market;

  const fs::path home = home_without_tour(std::string("korvane_dom_tape_") + GetParam());
  store_dom_tape_layout(home);
  Program program(home, screen.display(), "http://127.0.0.1:9", market.environment());
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  continue_offline(on_display, window);
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  expect_dom_and_tape_fill(on_display, *box, GetParam());
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

// Signed in against the backend double, with no relay token of its own: the terminal hands the
// relay its session, the relay takes it as a real one does, and books and trades stream.
TEST(SignedIn, RelayTakesTheSessionAndStreams) {
  OwnScreen screen("1280x800");
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::TestCa ca;
  korvane::testing::FakeBackend backend(ca);
  const std::string user = backend.add_user("demo@korvane.test", "demo-password");
  const std::string access = backend.access_token_for(user);
  korvane::testing::MarketDouble market;
  market.accept_sessions([&backend](const std::string& token) { return backend.session_valid(token); });

  const fs::path home = home_without_tour("korvane_signed_in_live");
  store_dom_tape_layout(home);
  {
    const fs::path session = home / "config" / "korvane" / "session.json";
    std::ofstream(session) << R"({"access_token":")" << access
                           << R"(","refresh_token":"unused","token_type":"bearer","expires_in":3600,)"
                           << R"("expires_at":4000000000,"user":{"id":")" << user
                           << R"(","email":"demo@korvane.test","user_metadata":{}}})";
    fs::permissions(session, fs::perms::owner_read | fs::perms::owner_write);
  }
  auto env = market.environment();
  std::erase_if(env, [](const auto& e) { return e.first == "KORVANE_BROKER_TOKEN"; });
  env.insert(env.end(), {{"SUPABASE_URL", backend.base_url()},
                         {"SUPABASE_ANON_KEY", korvane::testing::FakeBackend::kAnonKey},
                         {"SSL_CERT_FILE", ca.ca_file()},
                         {"KORVANE_NO_KEYRING", "1"}});
  Program program(home, screen.display(), "http://127.0.0.1:9", env);
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  expect_dom_and_tape_fill(on_display, *box, "signed_in");
  const auto messages = market.relay_messages();
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [&](const std::string& m) {
                           return m.find(R"("op":"auth")") != std::string::npos &&
                                  m.find("\"token\":\"" + access + "\"") != std::string::npos;
                         }),
            messages.end())
      << "the relay was given the session";
  EXPECT_EQ(market.relay_auth_failures(), 0u);
  // Its REST took the session as bearer too: the chart's history came through it.
  const auto targets = market.relay_rest_targets();
  EXPECT_TRUE(
      std::any_of(targets.begin(), targets.end(), [](const std::string& t) { return t.starts_with("/v1/klines?"); }));
  EXPECT_EQ(market.relay_rest_refusals(), 0u);
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, DomTapeSmoke, ::testing::Values("1280x800", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A stored chart with five indicators in three panes comes back drawn: each indicator's colour
// shows on screen, on a small and a large screen.
class IndicatorsOnScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(IndicatorsOnScreen, StoredIndicatorsAreDrawnInTheirPanes) {
  OwnScreen screen(GetParam());
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::FakeBinanceRest exchange;
  exchange.add_symbol("BTCUSDT", 42000.0);

  const fs::path home = home_without_tour(std::string("korvane_indicators_") + GetParam());
  korvane::chart::ChartWindowState chart = korvane::chart::new_chart_window_state();
  using IK = korvane::indicators::IndicatorKind;
  struct Planned {
    IK kind;
    std::optional<std::uint32_t> pane;
    std::array<std::uint8_t, 3> colour;
  };
  // Colours far from the theme's, one per indicator.
  const Planned planned[] = {{IK::Sma{20}, std::nullopt, {255, 0, 255}},
                             {IK::Ema{50}, std::nullopt, {0, 255, 255}},
                             {IK::Rsi{14}, 1, {255, 255, 0}},
                             {IK::Macd{12, 26, 9}, 2, {255, 128, 0}},
                             {IK::Atr{14}, 3, {0, 255, 0}}};
  std::uint32_t id = 1;
  for (const Planned& p : planned) {
    state::ChartIndicator ind;
    ind.id = id++;
    ind.params = p.kind;
    ind.color = p.colour;
    ind.line_width = 2.0f;
    ind.in_pane = p.pane.has_value();
    ind.pane_id = p.pane;
    chart.view.layout.indicators.push_back(ind);
  }
  for (std::uint32_t pane = 1; pane <= 3; ++pane) chart.view.layout.indicator_panes.push_back({pane, 90.0f});
  chart.view.layout.next_indicator_id = id;
  chart.view.layout.next_pane_id = 4;
  state::ChartStateMap charts;
  charts.entries.emplace("1", korvane::chart::chart_state_to_persisted(chart));
  state::SettingsSnapshot prepared;
  prepared.panel_settings = kit::JsonValue::object();
  prepared.panel_settings->set("live_workspace",
                               state::live_workspace_to_value(korvane::workspaces::live_workspace_record(
                                   korvane::workspaces::startup_workspace_state())));
  prepared.panel_settings->set("charts", state::chart_state_map_to_value(charts));
  ASSERT_TRUE(state::save_app_state(home / "config" / "korvane" / "app_state.json", prepared));

  Program program(home, screen.display(), exchange.base_url());
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  continue_offline(on_display, window);
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  std::array<int, 5> seen{};
  auto all_seen = [&] { return std::all_of(seen.begin(), seen.end(), [](int n) { return n >= 10; }); };
  until_seen([&] {
    const std::string shot = run_capture(on_display + "xwd -silent -root 2>/dev/null");
    for (std::size_t k = 0; k < seen.size(); ++k) {
      const auto& c = planned[k].colour;
      seen[k] = pixels_near(shot, *box, kit::rgba(c[0], c[1], c[2]), 40);
    }
    return all_seen();
  });
  if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
    run_capture(on_display + "xwd -silent -root > " + keep + "." + GetParam());
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_GE(seen[k], 10) << "indicator " << k << " on " << GetParam();
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, IndicatorsOnScreen, ::testing::Values("1280x800", "1920x1080"),
                         [](const auto& info) { return std::string(info.param); });

// A new user opens the Stocks window from the View menu, picks the US stock list and a stock
// in it, and the stock's fundamentals are asked of the vendor double.
TEST(FirstStart, StocksWindowBrowsesTheVendorDouble) {
  OwnScreen screen("1920x1080");
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::MarketDouble market;
  const fs::path home = home_without_tour("korvane_stocks");
  Program program(home, screen.display(), "http://127.0.0.1:9", market.environment());
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  continue_offline(on_display, window);
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  auto click = [&](long x, long y) {
    run_capture(on_display + "xdotool mousemove " + std::to_string(box->x + x) + " " + std::to_string(box->y + y) +
                " click 1 2>/dev/null");
  };
  auto shot = [&] { return run_capture(on_display + "xwd -silent -root 2>/dev/null"); };
  auto in_window = [&](long x, long y, long width, long height) { return Box{box->x + x, box->y + y, width, height}; };
  auto asked = [&](const std::string& path) {
    const auto paths = market.vendor_paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  };
  // The terminal is up once its menu bar's titles are drawn; the View menu once its "Stocks"
  // item is.
  ASSERT_TRUE(until_seen([&] { return count_pixels(shot(), in_window(0, 0, 240, 22), grey_text) >= 20; }));
  click(45, 13);
  ASSERT_TRUE(until_seen([&] { return count_pixels(shot(), in_window(35, 153, 50, 14), grey_text) >= 8; }));
  click(53, 160);
  // The menu closes once the program has taken the click: until then the chip is looked for
  // among the menu's own items (a click there opens another window).
  ASSERT_TRUE(until_seen([&] { return count_pixels(shot(), in_window(35, 153, 50, 14), grey_text) == 0; }));
  EXPECT_TRUE(until_seen([&] { return asked("/market_state"); })) << "the Stocks window reaches the vendor";
  // The CLASS row's "Stocks" chip, then the first row of the US list (a ticker, then a gap
  // before the name: not the loading line).
  // The rows move up when the window's loading line goes: the chip is looked for again until a
  // click lands on it (a second click on it chooses the same list).
  std::optional<long> row;
  ASSERT_TRUE(until_seen([&] {
    if (asked("/stocks")) return true;
    if (auto chip = first_band_middle(shot(), in_window(60, 305, 40, 50), grey_text)) click(80, *chip - box->y);
    return false;
  }));
  ASSERT_TRUE(until_seen([&] {
    return (row = first_band_middle(shot(), in_window(20, 376, 60, 64), grey_text, in_window(85, 376, 25, 64)))
        .has_value();
  }));
  click(300, *row - box->y);
  EXPECT_TRUE(until_seen([&] { return asked("/profile"); }));
  EXPECT_TRUE(until_seen([&] { return asked("/income_statement"); }));
  if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
    run_capture(on_display + "xwd -silent -root > " + keep);
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

// The Metrics and Journal panels side by side: the journal's cards, curves and rows show gains
// in green and losses in red, and the metrics side is drawn (its empty state without trades).
class ReportPanelsSmoke : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportPanelsSmoke, MetricsAndJournalDraw) {
  OwnScreen screen(GetParam());
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  korvane::testing::MarketDouble market;

  const fs::path home = home_without_tour(std::string("korvane_report_panels_") + GetParam());
  const fs::path config = home / "config" / "korvane";
  namespace docking = korvane::docking;
  korvane::workspaces::WorkspaceState ws = korvane::workspaces::startup_workspace_state();
  docking::DockState dock = docking::DockState::with_tabs({docking::panel(docking::PanelKind::Metrics, 0)});
  docking::split_node(dock.surfaces[0].tree, 0, docking::Side::Right, 0.4f,
                      {docking::panel(docking::PanelKind::Journal, 0)});
  ws.tabs.resize(1);
  ws.tabs[0].dock = dock;
  state::PanelBundle bundle;
  bundle.live_workspace = korvane::workspaces::live_workspace_record(ws);
  state::SettingsSnapshot prepared;
  prepared.panel_settings = state::panel_bundle_to_value(bundle);
  ASSERT_TRUE(state::save_app_state(config / "app_state.json", prepared));

  Program program(home, screen.display(), "http://127.0.0.1:9", market.environment());
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  continue_offline(on_display, window);
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  const Box journal = sub_box(*box, 0.42, 0.08, 0.99, 0.95), metrics = sub_box(*box, 0.01, 0.08, 0.38, 0.95);
  auto green = [](kit::Color p) { return p.g > p.r + 40 && p.g > p.b + 15; };
  auto red = [](kit::Color p) { return p.r > p.g + 40 && p.r > p.b + 15; };
  auto light = [](kit::Color p) { return p.r + p.g + p.b > 240; };
  int journal_green = 0, journal_red = 0, metrics_text = 0;
  until_seen([&] {
    const std::string shot = run_capture(on_display + "xwd -silent -root 2>/dev/null");
    journal_green = count_pixels(shot, journal, green);
    journal_red = count_pixels(shot, journal, red);
    metrics_text = count_pixels(shot, metrics, light);
    return journal_green >= 300 && journal_red >= 300 && metrics_text >= 30;
  });
  if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
    run_capture(on_display + "xwd -silent -root > " + keep + ".report." + GetParam());
  EXPECT_GE(journal_green, 300) << "winning rows, the equity curve and green cards";
  EXPECT_GE(journal_red, 300) << "losing rows, the drawdown and red cards";
  EXPECT_GE(metrics_text, 30) << "the metrics panel's texts";
  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, ReportPanelsSmoke, ::testing::Values("1280x800", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The longest horizontal run of pixels that `keep` accepts inside `box`.
template <class Keep>
long longest_run(const std::string& xwd, Box box, Keep keep) {
  long best = 0;
  for (long y = box.y; y < box.y + box.height; ++y) {
    long run = 0;
    for (long x = box.x; x < box.x + box.width; ++x) {
      auto p = pixel_at(xwd, x, y);
      run = p && keep(*p) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

// An administrator signed in against the backend double, with a hundred other users and their
// paper accounts: the account menu opens the profile window (its red delete button shows, so
// the page fits without scrolling) and the administration console, which loads the users.
class AccountScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(AccountScreens, ProfileWindowAndAdminConsoleOpenFromTheAccountMenu) {
  OwnScreen screen(GetParam());
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();

  korvane::testing::TestCa ca;
  korvane::testing::FakeBackend backend(ca);
  const std::string admin = backend.add_user("demo@korvane.test", "demo-password");
  backend.make_admin(admin);
  for (int k = 1; k <= 100; ++k) {
    const std::string user = backend.add_user("trader" + std::to_string(k) + "@korvane.test", "pw");
    char id[40];
    std::snprintf(id, sizeof id, "acc00000-0000-4000-8000-%012d", k);
    backend.put_row("accounts", std::string(R"({"id":")") + id + R"(","user_id":")" + user +
                                    R"(","name":"Main","balance":100000,"position_mode":"Netted",)" +
                                    R"("commission_taker_bps":5,"commission_maker_bps":2,"leverage":2})");
  }
  const fs::path home = home_without_tour(std::string("korvane_account_screens_") + GetParam());
  {
    const fs::path session = home / "config" / "korvane" / "session.json";
    std::ofstream(session) << R"({"access_token":")" << backend.access_token_for(admin)
                           << R"(","refresh_token":"unused","token_type":"bearer","expires_in":3600,)"
                           << R"("expires_at":4000000000,"user":{"id":")" << admin
                           << R"(","email":"demo@korvane.test","user_metadata":{}}})";
    fs::permissions(session, fs::perms::owner_read | fs::perms::owner_write);
  }
  korvane::testing::MarketDouble market;
  // The relay takes the signed-in user's session, as the real one does.
  market.accept_sessions([&backend](const std::string& token) { return backend.session_valid(token); });
  auto env = market.environment();
  env.insert(env.end(), {{"SUPABASE_URL", backend.base_url()},
                         {"SUPABASE_ANON_KEY", korvane::testing::FakeBackend::kAnonKey},
                         {"SSL_CERT_FILE", ca.ca_file()},
                         {"KORVANE_NO_KEYRING", "1"}});
  Program program(home, screen.display(), "http://127.0.0.1:9", env);
  ASSERT_TRUE(program.started());
  std::string window = wait_for_drawn_window(program, on_display);
  ASSERT_FALSE(window.empty());
  auto box = window_box(on_display, window);
  ASSERT_TRUE(box);
  auto click = [&](long x, long y) {
    run_capture(on_display + "xdotool mousemove " + std::to_string(box->x + x) + " " + std::to_string(box->y + y) +
                " click 1 2>/dev/null");
  };
  auto park_pointer = [&] {
    run_capture(on_display + "xdotool mousemove " + std::to_string(box->x + box->width / 2) + " " +
                std::to_string(box->y + box->height - 30) + " 2>/dev/null");
  };
  auto shot = [&] { return run_capture(on_display + "xwd -silent -root 2>/dev/null"); };
  auto keep = [&](const char* what) {
    if (const char* path = std::getenv("KORVANE_KEEP_SCREENSHOT"))
      run_capture(on_display + "xwd -silent -root > " + path + "." + what + "." + GetParam());
  };
  auto asked = [&](std::string_view path) { return backend.count(path) > 0; };
  // The terminal opens once the start-up loads are through (the profile among them); then the
  // account menu's button shows at the right end of the menu bar.
  ASSERT_TRUE(until_seen([&] { return asked("/rest/v1/profiles"); }));
  const Box account_button{box->x + box->width - 160, box->y, 160, 24};
  auto light = [](kit::Color p) { return p.r + p.g + p.b > 400; };
  int button_text = 0;
  until_seen([&] { return (button_text = count_pixels(shot(), account_button, light)) >= 20; });
  ASSERT_GE(button_text, 20) << "the account menu's button";

  // New windows open at (60, 60); both fit on the smaller screen.
  const Box page{box->x + 60, box->y + 60, 440, 490}, console{box->x + 60, box->y + 60, 880, 640};
  auto bear_red = [](kit::Color p) { return p.r > p.g + 60 && p.r > p.b + 40; };
  const std::string before = shot();
  const long red_before = longest_run(before, page, bear_red);
  const long menu_x = box->width - 40, item_x = box->width - 130;
  // A menu is open once its item's row is drawn over what was there.
  auto open_menu_at = [&](long item_y) {
    const std::string closed = shot();
    click(menu_x, 12);
    return until_seen([&] {
      return changed_fraction(closed, shot(), {box->x + item_x - 50, box->y + item_y - 6, 100, 12}) > 0.1;
    });
  };
  // A live book or a tooltip fading under the item's row can pass for the opened menu, and the
  // item's click then lands on the book: the menu is opened and the item picked again until what
  // the item opens shows. The looks between tries only pace them.
  auto pick = [&](long item_y, const std::function<bool()>& opened) {
    return until_seen([&] {
      if (!open_menu_at(item_y)) return false;
      click(item_x, item_y);
      park_pointer();
      for (int look = 0; look < 25 && !opened(); ++look) std::this_thread::sleep_for(200ms);
      return opened();
    });
  };
  std::string profile;
  pick(68, [&] { return longest_run(profile = shot(), page, bear_red) >= 75; });  // "Profile…"
  keep("profile");
  EXPECT_GE(longest_run(profile, page, bear_red), 75) << "the delete button is on screen without scrolling";
  EXPECT_LT(red_before, 75);

  EXPECT_TRUE(pick(113, [&] { return asked("/rest/v1/rpc/admin_list_user_activity"); }))  // "Admin · Users…"
      << "the console loads the users' activity";
  EXPECT_TRUE(until_seen([&] { return asked("/rest/v1/admin_audit_log"); }));
  std::string console_shot;
  until_seen([&] { return changed_fraction(before, console_shot = shot(), console) > 0.3; });
  keep("console");
  EXPECT_GT(changed_fraction(before, console_shot, console), 0.3) << "the console covers the terminal";
  // "Broker Terms (commission, leverage)" opens below it its "Load / Refresh" button.
  const std::string terms_closed = shot();
  click(200, 381);
  ASSERT_TRUE(until_seen([&] {
    return changed_fraction(terms_closed, shot(), {box->x + 110, box->y + 396, 80, 12}) > 0.1;
  }));
  click(150, 402);
  EXPECT_TRUE(until_seen([&] { return backend.count("/rest/v1/accounts") >= 2; })) << "the terms load";
  park_pointer();
  keep("terms");

  auto status = program.terminate();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, AccountScreens, ::testing::Values("1280x800", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

// One drawing of every family on a chart of the exchange double, in colours far from the
// theme's; each is painted at both screen sizes, and after a restart they all come back.
class DrawingsOnScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(DrawingsOnScreen, EveryFamilyIsPaintedAndComesBackAfterARestart) {
  namespace dr = korvane::drawing;
  OwnScreen screen(GetParam());
  if (screen.display().empty()) KORVANE_SKIP_WITHOUT_DISPLAY("no Xvfb");
  const std::string on_display = "DISPLAY=" + screen.display() + " ";
  ASSERT_TRUE(fs::exists(program_path())) << program_path();
  require_x_tools();
  // The double's clock is the real one, so the chart's history ends at the bar it is in now.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count(),
                     last_open = now - now % 60'000;
  korvane::testing::FakeBinanceRest exchange;
  exchange.add_symbol("BTCUSDT", 42000.0);
  exchange.set_now(now);

  // Placed against the last 200 one-minute bars by their moments, so they land on the same
  // bars whatever the chart loads.
  std::vector<std::int64_t> times;
  for (int i = 0; i < 200; ++i) times.push_back(last_open - (199 - i) * 60'000LL);
  auto at = [](double bar, float price) { return dr::WorldPoint{bar, price}; };
  auto line = [](std::array<std::uint8_t, 3> c) {
    dr::LineStyle l;
    l.color = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
    l.width = 3.0f;
    return l;
  };
  // Fibonacci levels paint in their own colours.
  auto yellow_levels = [] {
    std::vector<dr::FibLevel> levels = dr::default_fib_levels();
    for (dr::FibLevel& l : levels) l.color = {1.0f, 1.0f, 0.0f, 1.0f};
    return levels;
  };
  struct Planned {
    const char* family;
    dr::Shape shape;
    std::array<std::uint8_t, 3> colour;
  };
  const dr::ShapeId z{};
  std::vector<Planned> planned = {
      {"lines", dr::TrendLine{z, at(150, 42010), at(170, 42060), {}}, {255, 0, 255}},
      {"channels", dr::ParallelChannel{z, at(172, 42200), at(182, 42240), at(172, 42160), {}}, {0, 255, 255}},
      {"fibonacci", dr::FibRetracement{z, at(185, 42020), at(195, 42120), yellow_levels(), {}}, {255, 255, 0}},
      {"pitchforks", dr::Pitchfork{z, at(140, 42100), at(150, 42180), at(150, 42140), {}}, {255, 128, 0}},
      {"gann", dr::GannFan{z, at(120, 42000), 6.0f, {}}, {0, 0, 255}},
      {"shapes", dr::Rectangle{z, at(160, 42280), at(175, 42300), {}}, {128, 0, 255}},
      {"annotations", dr::TextLabel{z, at(178, 42270), "ANNOTATION", 32.0f, {}}, {255, 0, 128}},
      {"measures", dr::Measure{z, at(188, 42230), at(196, 42290)}, {0, 0, 0}},
      {"positions", dr::LongPosition{z, 42080, 42040, 42160, 130, 145, {}}, {0, 0, 0}},
      {"patterns",
       dr::XabcdPattern{z, {at(134, 42200), at(137, 42260), at(140, 42210), at(143, 42270), at(146, 42220)}, {}},
       {128, 255, 0}},
      {"cycles", dr::CyclicLines{z, 100, 30, 4, {}}, {0, 128, 128}},
  };
  korvane::chart::ChartWindowState chart = korvane::chart::new_chart_window_state();
  for (Planned& p : planned) {
    dr::assign_new_shape_id(p.shape);
    dr::set_shape_color(p.shape, line(p.colour).color);
    dr::set_shape_width(p.shape, 3.0f);
    chart.drawings.shapes.push_back(p.shape);
  }
  dr::record_drawing_timestamps(chart.drawings, times);
  state::ChartStateMap charts;
  charts.entries.emplace("1", korvane::chart::chart_state_to_persisted(chart));
  const fs::path home = home_without_tour(std::string("korvane_drawings_") + GetParam());
  const fs::path app_state = home / "config" / "korvane" / "app_state.json";
  state::SettingsSnapshot prepared;
  prepared.panel_settings = kit::JsonValue::object();
  prepared.panel_settings->set("live_workspace",
                               state::live_workspace_to_value(korvane::workspaces::live_workspace_record(
                                   korvane::workspaces::startup_workspace_state())));
  prepared.panel_settings->set("charts", state::chart_state_map_to_value(charts));
  ASSERT_TRUE(state::save_app_state(app_state, prepared));

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "after a restart");
    Program program(home, screen.display(), exchange.base_url());
    ASSERT_TRUE(program.started());
    std::string window = wait_for_drawn_window(program, on_display);
    ASSERT_FALSE(window.empty());
    continue_offline(on_display, window);
    auto box = window_box(on_display, window);
    ASSERT_TRUE(box);
    std::vector<int> seen(planned.size(), 0);
    auto all_seen = [&] {
      for (std::size_t k = 0; k < planned.size(); ++k)
        if (planned[k].colour != std::array<std::uint8_t, 3>{} && seen[k] < 10) return false;
      return true;
    };
    until_seen([&] {
      const std::string shot = run_capture(on_display + "xwd -silent -root 2>/dev/null");
      for (std::size_t k = 0; k < planned.size(); ++k) {
        const auto& c = planned[k].colour;
        // Text is blended into the chart at its edges.
        const int tolerance = std::string_view(planned[k].family) == "annotations" ? 90 : 40;
        seen[k] = pixels_near(shot, *box, kit::rgba(c[0], c[1], c[2]), tolerance);
      }
      return all_seen();
    });
    if (const char* keep = std::getenv("KORVANE_KEEP_SCREENSHOT"))
      run_capture(on_display + "xwd -silent -root > " + keep + "." + GetParam() + "." + std::to_string(run));
    for (std::size_t k = 0; k < planned.size(); ++k) {
      if (planned[k].colour != std::array<std::uint8_t, 3>{}) {
        EXPECT_GE(seen[k], 10) << planned[k].family << " on " << GetParam();
      }
    }
    auto status = program.terminate();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // What the exit stored: every drawing, by id.
    std::ifstream in(app_state);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Planned& p : planned)
      EXPECT_NE(text.find(dr::shape_id(p.shape).to_string()), std::string::npos) << p.family << " was not stored";
  }
  fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, DrawingsOnScreen, ::testing::Values("1280x800", "1920x1080"),
                         [](const auto& info) { return std::string(info.param); });
