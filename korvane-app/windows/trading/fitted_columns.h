#pragma once
// Columns of a painted table sized to their contents, so that every column shows in the room
// there is: each column as wide as its header and its widest text, the cells' inner margins
// narrowed when that is too wide, then columns with a short form of their figures take it
// (the biggest saving first), and only then are the widest columns cut (with "…").
#include <span>
#include <string>
#include <vector>

namespace korvane::windows {

struct ColumnNeed {
  float header = 0;   // the header text's width
  float full = 0;     // the widest cell text in full
  float compact = 0;  // the widest cell text in short form; 0: the column has none
  float fixed = 0;    // a column of controls: exactly this wide, whatever the room
  float own_pad = 0;  // cells that keep this inner margin whatever the fit (0: the fit's)
  int group = 0;      // columns of one group (> 0) take their short forms together
};

struct ColumnFit {
  std::vector<float> widths;
  std::vector<bool> compact;  // the column shows its short form
  float pad = 6.0f;           // the inner margin on both sides of a text cell
  float total() const;
};

ColumnFit fit_columns(std::span<const ColumnNeed> needs, float room);

// A figure in three significant digits with K, M, B or T for thousands, millions, billions
// and trillions ("1.23M", "45.7K", "0.0123"); for a value too wide for its column, with the
// whole value in the cell's tooltip. `v` is a magnitude (not below 0).
std::string compact_figure(double v);

}  // namespace korvane::windows
