/*
 * Collects a long text as an ordered list of pieces, each either an owned run or a borrowed view.
 * `order_` holds the sequence and refers to runs by index; reading it back through `pieces` yields
 * views, which `size` and `joined` build on.
 */
#include "korvane-core/kit/text_parts.h"

#include <utility>

namespace korvane::kit {

std::string& TextParts::run() {
  if (order_.empty() || !std::holds_alternative<std::size_t>(order_.back())) {
    order_.emplace_back(runs_.size());
    runs_.emplace_back();
  }
  return runs_[std::get<std::size_t>(order_.back())];
}

void TextParts::borrow(std::string_view text) {
  // Skipping an empty view also lets the next `run()` go on with the current run.
  if (!text.empty()) order_.emplace_back(text);
}

void TextParts::append(TextParts&& other) {
  for (auto& piece : other.order_) {
    if (const auto* view = std::get_if<std::string_view>(&piece))
      borrow(*view);
    else {
      // Moved, not copied: a run can be a section of megabytes.
      order_.emplace_back(runs_.size());
      runs_.push_back(std::move(other.runs_[std::get<std::size_t>(piece)]));
    }
  }
  // Its indices now point at moved-from strings, so both containers are reset together.
  other = {};
}

std::vector<std::string_view> TextParts::pieces() const {
  std::vector<std::string_view> out;
  out.reserve(order_.size());
  for (const auto& piece : order_) {
    const std::string_view text = std::holds_alternative<std::string_view>(piece)
                                      ? std::get<std::string_view>(piece)
                                      : std::string_view(runs_[std::get<std::size_t>(piece)]);
    // A run that was requested but not written to is dropped here.
    if (!text.empty()) out.push_back(text);
  }
  return out;
}

std::size_t TextParts::size() const {
  std::size_t n = 0;
  for (std::string_view piece : pieces()) n += piece.size();
  return n;
}

std::string TextParts::joined() const {
  const std::vector<std::string_view> all = pieces();
  std::size_t n = 0;
  for (std::string_view piece : all) n += piece.size();
  std::string out;
  out.reserve(n);
  for (std::string_view piece : all) out += piece;
  return out;
}

}  // namespace korvane::kit
