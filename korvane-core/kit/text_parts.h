#pragma once
// A long text kept as its pieces: runs written in place and views of texts that outlive it (the
// kept texts of a save), so that a writer can hand the pieces to the file without joining them
// into one more copy first.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::kit {

class TextParts {
 public:
  // The run to append to: the last one, or a new one after a view.
  std::string& run();
  // `text` as one piece; it must outlive these parts.
  void borrow(std::string_view text);
  // Appends the pieces of `other`.
  void append(TextParts&& other);

  std::vector<std::string_view> pieces() const;
  std::size_t size() const;
  std::string joined() const;

 private:
  std::deque<std::string> runs_;  // a deque: a run stays where it is while more are added
  std::vector<std::variant<std::size_t, std::string_view>> order_;  // run index or view
};

}  // namespace korvane::kit
