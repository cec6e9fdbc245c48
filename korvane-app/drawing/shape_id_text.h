#pragma once
// Id text without allocation, for the per-frame fingerprint.

#include <string_view>

#include "korvane-app/drawing/shape.h"

namespace korvane::drawing {

// The 36-character lower-case hyphenated form, written into `buf`.
inline std::string_view shape_id_text(const ShapeId& id, char (&buf)[36]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t o = 0;
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) buf[o++] = '-';
    buf[o++] = kHex[id.bytes[i] >> 4];
    buf[o++] = kHex[id.bytes[i] & 0xF];
  }
  return std::string_view(buf, sizeof(buf));
}

}  // namespace korvane::drawing
