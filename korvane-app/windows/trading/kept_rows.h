#pragma once
// The painted rows of a long table kept from one frame to the next: a frame that shows the same
// rows in the same place copies what was painted instead of laying out and painting each cell.
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

// A 64-bit digest of what a table's rows show, fed field by field.
class RowsDigest {
 public:
  RowsDigest& add_bytes(const void* data, std::size_t size);
  RowsDigest& add(std::string_view text);
  template <class T>
  RowsDigest& add_value(const T& v) {
    return add_bytes(&v, sizeof v);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

// The theme's colours and the UI language, which every table's rows paint with.
RowsDigest rows_digest(const ui::ThemeColors& theme, ui::Language lang);

struct KeptRowsPaint {
  bool kept = false;
  std::uint64_t key = 0;
  std::vector<unsigned char> vertices;  // as painted, in screen space
  std::vector<std::uint32_t> indices;   // counted from the first of those vertices
  float width = 0, height = 0;          // the space the rows took, to the next line's start
  float reach = 0;                      // down to the last item's bottom edge
};

// Around the shown rows of a table, in the rows' own child window. While the window has neither
// the mouse, the keyboard nor an active widget, rows whose digest, place and view match the kept
// ones are copied in (replayed(): the caller builds none); otherwise the caller builds them and
// finish() keeps what was painted when nothing reacted to the user.
class KeptRows {
 public:
  KeptRows(KeptRowsPaint& kept, std::uint64_t content, const ShownRows& shown);
  KeptRows(const KeptRows&) = delete;
  KeptRows& operator=(const KeptRows&) = delete;
  bool replayed() const { return replayed_; }
  void finish();

 private:
  KeptRowsPaint& kept_;
  bool quiet_ = false, replayed_ = false;
  std::uint64_t key_ = 0;
  int vtx0_ = 0, idx0_ = 0, cmds0_ = 0;
  unsigned base_ = 0;
  float x0_ = 0, y0_ = 0;
};

}  // namespace korvane::windows
