#pragma once
// The state file read and parsed (its large sections into records too) on a thread of its own,
// so the App only applies it. The few members the sign-in screen shows (the theme and the
// language) are taken from the text first; the rest of the read may wait for the first frame.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "korvane-app/app/persistence.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::app {

// The file's snapshot, with its large sections already read into records.
struct StateRead {
  state::SettingsSnapshot snapshot;
  ReadSections sections;
};

// What the first frame shows of the file, found in its text ahead of the whole read: a hint
// only (it is not checked as the read checks), replaced by what the whole read applies.
struct FirstFrameSections {
  std::optional<kit::JsonValue> theme;  // the "theme" section
  std::optional<state::Language> lang;  // "lang" of "panel_settings"
};

// The members of FirstFrameSections in a state file's text; nothing of what does not read, and
// nothing at all from a file of a later schema.
FirstFrameSections find_first_frame_sections(std::string_view text);

class StateReadAhead {
 public:
  // When the read past the first frame's sections runs.
  enum class Rest {
    AtOnce,
    WhenReleased,  // on release() or take()
  };
  // Starts reading `path` (as state::load_app_state does: a damaged or newer file is logged
  // and copied aside, and gives nothing).
  static std::shared_ptr<StateReadAhead> start(std::filesystem::path path, Rest rest = Rest::AtOnce);
  // The standard state file; null when the data folder is unknown. With more than one core the
  // whole read runs at once; on one it waits for the first frame shown (or for the App to take
  // it sooner).
  static std::shared_ptr<StateReadAhead> start_standard();
  ~StateReadAhead();

  StateReadAhead(const StateReadAhead&) = delete;
  StateReadAhead& operator=(const StateReadAhead&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Waits for the first frame's sections only.
  FirstFrameSections first_frame_sections();
  // Lets the rest of the read run; does not wait.
  void release();
  // The whole read is done: take() does not wait.
  bool ready() const;
  // Releases and waits for the read. It goes to the first caller, with what the load did
  // besides reading in `report`; later calls give nothing.
  std::optional<StateRead> take(state::StateLoadReport* report = nullptr);

  struct Gate;

 private:
  using Outcome = std::pair<std::optional<StateRead>, state::StateLoadReport>;
  StateReadAhead(std::filesystem::path path, std::shared_ptr<Gate> gate, std::future<FirstFrameSections> first,
                 std::future<Outcome> read);
  std::filesystem::path path_;
  std::shared_ptr<Gate> gate_;
  std::shared_future<FirstFrameSections> first_;
  std::future<Outcome> read_;
};

}  // namespace korvane::app
