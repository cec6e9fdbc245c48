#include "korvane-app/app/state_read_ahead.h"

#include <bit>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include <tbb/task_arena.h>

#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/names.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/cores.h"
#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/shared_library.h"

namespace korvane::app {

namespace {

// Hashing the drawings is most of what applying a chart costs: done here, off the GUI thread.
void take_drawings_hashes(state::ChartStateMap& charts) {
  for (auto& [key, chart] : charts.entries) chart.drawings_hash = state::drawings_content_hash(chart.drawings);
}

// The charts on screen only: a saved layout's charts, as many as those, are hashed when the
// layout is opened, and the first frame does not wait for them.
void take_drawings_hashes(ReadSections& sections) {
  if (sections.panel_settings && *sections.panel_settings) take_drawings_hashes((*sections.panel_settings)->charts);
}

constexpr int kReadAheadThreads = 2;

std::optional<StateRead> read_state(const std::filesystem::path& path, state::StateLoadReport& report) {
  try {
    auto snapshot = state::load_app_state(path, &report);
    if (!snapshot) return std::nullopt;
    ReadSections sections = read_sections(*snapshot);
    take_drawings_hashes(sections);
    kit::log_startup_phase("state file read ahead");
    return StateRead{std::move(*snapshot), std::move(sections)};
  } catch (const std::exception& e) {
    // Out of memory on a huge file, say: the start goes on with the defaults.
    kit::logger("korvane_app::app")->error("state file read ahead failed: {}", e.what());
    return std::nullopt;
  }
}

// Steps over JSON text without building anything: strings sixteen bytes at a time, containers
// by their brackets. It judges no syntax beyond what finding its way needs.
class TextWalk {
 public:
  explicit TextWalk(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // Steps over `c` after white space; false when something else is there.
  bool take(char c) {
    blanks();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool at(char c) {
    blanks();
    return p_ != end_ && *p_ == c;
  }
  // The value at the cursor, as its text.
  bool value(std::string_view& out) {
    blanks();
    const char* from = p_;
    if (!skip_value()) return false;
    out = std::string_view(from, static_cast<std::size_t>(p_ - from));
    return true;
  }

 private:
  bool skip_value() {
    if (p_ == end_) return false;
    if (*p_ == '"') return ++p_, skip_string_rest();
    if (*p_ == '{' || *p_ == '[') return skip_container();
    const char* from = p_;
    while (p_ != end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ' ' && *p_ != '\n' && *p_ != '\r' &&
           *p_ != '\t')
      ++p_;
    return p_ != from;
  }
  // Just past a string's opening quote: to just past its closing one.
  bool skip_string_rest() {
    for (;;) {
      if (end_ - p_ >= 16) {
        const unsigned k = kit::json_scan::first_special16(p_, false);
        p_ += k;
        if (k == 16) continue;
      }
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c == '\\') {
        if (p_ == end_) return false;
        ++p_;
      }
    }
  }
  bool skip_container() {
    using kit::json_scan::matches16;
    int depth = 0;
    for (;;) {
      if (end_ - p_ >= 16) {
        const unsigned m =
            matches16(p_, '"') | matches16(p_, '{') | matches16(p_, '}') | matches16(p_, '[') | matches16(p_, ']');
        if (m == 0) {
          p_ += 16;
          continue;
        }
        p_ += std::countr_zero(m);
      }
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') {
        if (!skip_string_rest()) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return true;
      }
    }
  }

  const char* p_;
  const char* end_;
};

// The members of the object at the cursor, each handed to `member(key, walk)` with the cursor at
// its value, which it steps over; it returns false to stop early. False when the object does
// not read to its end or to the stop.
template <class Member>
bool walk_members(TextWalk& walk, Member member) {
  if (!walk.take('{')) return false;
  if (walk.take('}')) return true;
  for (;;) {
    std::string_view key;
    if (!walk.value(key) || key.size() < 2 || key.front() != '"' || !walk.take(':')) return false;
    if (!member(key.substr(1, key.size() - 2), walk)) return true;
    if (walk.take('}')) return true;
    if (!walk.take(',')) return false;
  }
}

// The state file's text for the first frame's sections. Read, not mapped: a file another program
// cuts short meanwhile gives a short text, not a fault. Only a regular file, as the whole read.
std::string first_frame_text(const std::filesystem::path& path) {
  auto bytes = kit::read_file_bytes(path, state::kMaxStateFileBytes);
  return bytes ? std::move(*bytes) : std::string();
}

// A core beside the GUI thread's: the whole read runs there while the window is made, so a start
// that shows the terminal at once (a stored session) finds it done. On one core it could only
// hold the first frame back.
bool cores_to_spare() { return kit::usable_cores() > 1; }

}  // namespace

FirstFrameSections find_first_frame_sections(std::string_view text) {
  FirstFrameSections out;
  bool later_schema = false;
  TextWalk walk(text);
  walk_members(walk, [&](std::string_view key, TextWalk& w) {
    std::string_view value;
    if (key == "panel_settings" && w.at('{')) {
      bool found = false;
      const bool whole = walk_members(w, [&](std::string_view inner, TextWalk& iw) {
        if (!iw.value(value)) return false;
        if (inner != "lang") return true;
        if (auto v = kit::parse_json(value))
          if (auto lang = state::language_from_value(*v, kit::JsonSource::Tree)) out.lang = *lang;
        found = true;
        return false;
      });
      // The theme comes first in every file written: nothing past the language is wanted.
      return whole && !(found && out.theme);
    }
    if (!w.value(value)) return false;
    if (key == "schema_version") {
      auto v = kit::parse_json(value);
      later_schema = v && ((v->kind() == kit::JsonKind::UInt && v->as_u64() > std::uint64_t(state::kSchemaVersion)) ||
                           (v->kind() == kit::JsonKind::Int && v->as_i64() > state::kSchemaVersion));
      return !later_schema;
    }
    if (key == "theme")
      if (auto v = kit::parse_json(value)) out.theme = std::move(*v);
    return true;
  });
  if (later_schema) return {};
  return out;
}

struct StateReadAhead::Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool cancelled = false;

  void open(bool cancel) {
    std::lock_guard lock(mutex);
    (cancel ? cancelled : released) = true;
    changed.notify_all();
  }
  // False when the read is no longer wanted.
  bool wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return released || cancelled; });
    return !cancelled;
  }
};

StateReadAhead::StateReadAhead(std::filesystem::path path, std::shared_ptr<Gate> gate,
                               std::future<FirstFrameSections> first, std::future<Outcome> read)
    : path_(std::move(path)), gate_(std::move(gate)), first_(first.share()), read_(std::move(read)) {}

std::shared_ptr<StateReadAhead> StateReadAhead::start(std::filesystem::path path, Rest rest) {
  auto gate = std::make_shared<Gate>();
  if (rest == Rest::AtOnce) gate->open(false);
  std::promise<FirstFrameSections> first;
  std::future<FirstFrameSections> first_read = first.get_future();
  auto read = std::async(std::launch::async, [path, gate, first = std::move(first)]() mutable -> Outcome {
    try {
      first.set_value(find_first_frame_sections(first_frame_text(path)));
    } catch (...) {
      first.set_value({});
    }
    Outcome out;
    if (!gate->wait()) return out;
    // The window is being made meanwhile: the GL driver loads and its renderer's threads clear
    // the first buffer, each wanting a core, and the App takes the read only after them. On
    // every core the read ends no sooner for the window; on two it leaves the others free, and
    // starts no idle threads, each with its own stack and allocator arena.
    tbb::task_arena arena(kReadAheadThreads);
    out.first = arena.execute([&] { return read_state(path, out.second); });
    return out;
  });
  return std::shared_ptr<StateReadAhead>(
      new StateReadAhead(std::move(path), std::move(gate), std::move(first_read), std::move(read)));
}

std::shared_ptr<StateReadAhead> StateReadAhead::start_standard() {
  auto path = state::app_state_path();
  if (!path) return nullptr;
  const Rest rest = cores_to_spare() ? Rest::AtOnce : Rest::WhenReleased;
  auto ahead = start(std::move(*path), rest);
  // On the one core that makes the window the read would only hold the first frame back; the
  // sign-in screen shows what it needs of the file without it.
  if (rest == Rest::WhenReleased)
    kit::when_library_opens_allowed([weak = std::weak_ptr<StateReadAhead>(ahead)] {
      if (auto a = weak.lock()) a->release();
    });
  return ahead;
}

StateReadAhead::~StateReadAhead() {
  // A read never released is not wanted: the thread ends without it (the future waits for it).
  gate_->open(true);
}

FirstFrameSections StateReadAhead::first_frame_sections() {
  if (!first_.valid()) return {};
  return first_.get();
}

void StateReadAhead::release() { gate_->open(false); }

bool StateReadAhead::ready() const {
  return read_.valid() && read_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::optional<StateRead> StateReadAhead::take(state::StateLoadReport* report) {
  if (!read_.valid()) return std::nullopt;
  release();
  Outcome out = read_.get();
  if (report) *report = std::move(out.second);
  return std::move(out.first);
}

}  // namespace korvane::app
