#include "korvane-core/kit/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::kit {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Most pieces are a few bytes (keys, short texts, punctuation): two overlapping fixed-size
// copies beat a call into the library's memcpy, and never read past the source.
inline void copy_short(char* dst, const char* src, size_t n) {
  if (n >= 16) {
    std::memcpy(dst, src, n);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// Appends to a string through a raw pointer: the text is grown ahead in large steps, so
// each piece is a bounds check and a copy. The string is cut to what was written when the
// sink goes.
class JsonSink {
 public:
  explicit JsonSink(std::string& s) : s_(s) { p_ = end_ = s.data() + s.size(); }
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;
  ~JsonSink() { s_.resize(static_cast<size_t>(p_ - s_.data())); }

  // Room for n more bytes at the returned pointer; hand the new end to advance(). Always
  // inlined, as put(char) is: write_value puts a bracket or a comma around each value, and with
  // both its forms in this file (json_text_as_read's too) the compiler calls them otherwise.
  [[gnu::always_inline]] char* room(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) grow(n);
    return p_;
  }
  void advance(char* q) { p_ = q; }
  // For writers holding a pointer from room(): n bytes of room at p, moved if it had to grow.
  char* ensure(char* p, size_t n) {
    if (static_cast<size_t>(end_ - p) >= n) return p;
    p_ = p;
    return room(n);
  }
  [[gnu::always_inline]] void put(char c) { *room(1) = c, ++p_; }
  void put(std::string_view t) {
    copy_short(room(t.size()), t.data(), t.size());
    p_ += t.size();
  }

 private:
  void grow(size_t n) {
    const size_t used = static_cast<size_t>(p_ - s_.data());
    // Up to the capacity the caller reserved first: a larger string means copying all of it.
    size_t want = s_.capacity();
    if (want < used + n) want = std::max(used + n, want * 2);
    // Bytes past `used` are written before they are read: no need to clear them.
    s_.resize_and_overwrite(want, [](char*, size_t k) { return k; });
    p_ = s_.data() + used;
    end_ = s_.data() + s_.size();
  }

  std::string& s_;
  char* p_;
  char* end_;
};

// A line break and the indent of the nesting limit, appended in one piece.
constexpr std::string_view kIndent =
    "\n                                                                                "
    "                                                                                "
    "                                                                                "
    "                                  ";

void newline(JsonSink& out, int depth) {
  const size_t n = static_cast<size_t>(depth) * 2;
  if (n + 32 < kIndent.size()) {
    // Whole 32-byte steps of the indent text: the bytes written past the end are overwritten next.
    char* p = out.room(n + 33);
    for (size_t k = 0; k <= n; k += 32) std::memcpy(p + k, kIndent.data() + k, 32);
    out.advance(p + n + 1);
    return;
  }
  char* p = out.room(n + 1);
  *p = '\n';
  std::memset(p + 1, ' ', n);
  out.advance(p + n + 1);
}

void put_json_string(JsonSink& out, std::string_view s) {
  // Room for the text unescaped; each escape makes sure of room for the rest (six bytes at most
  // for one).
  char* p = out.room(s.size() + 2);
  *p++ = '"';
  size_t start = 0;
  auto copy_run = [&](size_t to) {
    copy_short(p, s.data() + start, to - start);
    p += to - start;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    while (i + 8 <= s.size() && json_scan::plain8(s.data() + i, false)) i += 8;
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    copy_run(i);
    start = i + 1;
    p = out.ensure(p, s.size() - i + 6);
    *p++ = '\\';
    switch (c) {
      case '"':
        *p++ = '"';
        break;
      case '\\':
        *p++ = '\\';
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = kLowerHex[c >> 4];
        p[4] = kLowerHex[c & 15];
        p += 5;
    }
  }
  copy_run(s.size());
  *p++ = '"';
  out.advance(p);
}

// Members and elements live in blocks of their own, scattered over the heap in built trees:
// a later sibling's block is asked for while this one is written, in two steps, as an object's
// keys sit behind its elements at a distance only the block itself tells. Reading the block
// here would wait for the very miss the hint is meant to hide.
constexpr size_t kWriterPrefetchAhead = 8;
constexpr size_t kWriterKeysAhead = 4;

void prefetch_json_block(std::span<const JsonValue> items, size_t i) {
  if (i >= items.size()) return;
  const JsonValue& v = items[i];
  if (v.kind() == JsonKind::String) {
    json_scan::prefetch(v.as_string().data());
  } else if (v.kind() == JsonKind::Array || v.kind() == JsonKind::Object) {
    // The block's address only: its header and first elements share the line.
    if (const JsonValue* first = v.items().data()) json_scan::prefetch(first);
  }
}

void prefetch_json_keys(std::span<const JsonValue> items, size_t i) {
  if (i >= items.size()) return;
  const JsonValue& v = items[i];
  if (v.kind() == JsonKind::Object && v.size() != 0) json_scan::prefetch(v.keys().data());
}

// `as_read`: objects in their member order, repeated keys included (see json_text_as_read).
template <bool as_read = false>
void write_value(JsonSink& out, const JsonValue& v, bool pretty, int depth) {
  switch (v.kind()) {
    case JsonKind::Null:
      out.put("null");
      return;
    case JsonKind::Bool:
      out.put(v.as_bool() ? std::string_view("true") : std::string_view("false"));
      return;
    case JsonKind::UInt: {
      char* p = out.room(24);
      out.advance(std::to_chars(p, p + 24, v.as_u64()).ptr);
      return;
    }
    case JsonKind::Int: {
      char* p = out.room(24);
      out.advance(std::to_chars(p, p + 24, v.as_i64()).ptr);
      return;
    }
    case JsonKind::Float: {
      const double d = v.as_f64();
      if (!std::isfinite(d)) {
        // A literal read beyond the double range stays beyond it: null would make it a value.
        out.put(!v.out_of_range() ? std::string_view("null") : d < 0 ? std::string_view("-1e400") : "1e400");
        return;
      }
      out.advance(write_f64_shortest(out.room(kShortestMax), d));
      return;
    }
    case JsonKind::String:
      put_json_string(out, v.as_string());
      return;
    case JsonKind::Array: {
      if (v.writes_source_text() || (as_read && !v.source_text().empty())) [[unlikely]]
        return out.put(v.source_text());
      const auto items = v.items();
      if (items.empty()) {
        out.put("[]");
        return;
      }
      out.put('[');
      for (size_t i = 0; i < kWriterPrefetchAhead; ++i) prefetch_json_block(items, i);
      for (size_t i = 0; i < kWriterKeysAhead; ++i) prefetch_json_keys(items, i);
      for (size_t i = 0; i < items.size(); ++i) {
        prefetch_json_block(items, i + kWriterPrefetchAhead);
        prefetch_json_keys(items, i + kWriterKeysAhead);
        if (i) out.put(',');
        if (pretty) newline(out, depth + 1);
        write_value<as_read>(out, items[i], pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out.put(']');
      return;
    }
    case JsonKind::Object: {
      if (v.writes_source_text() || (as_read && !v.source_text().empty())) [[unlikely]]
        return out.put(v.source_text());
      const auto keys = v.keys();
      const auto items = v.items();
      if (keys.empty()) {
        out.put("{}");
        return;
      }
      // Objects out of key order (parsed ones, large ones being built) are sorted here, last duplicate kept.
      const bool sorted = as_read || v.keys_in_order();
      const std::vector<uint32_t> order = sorted ? std::vector<uint32_t>() : json_member_order(keys);
      const size_t n = sorted ? keys.size() : order.size();
      const std::string_view colon = pretty ? ": " : ":";
      out.put('{');
      for (size_t i = 0; i < kWriterPrefetchAhead; ++i) prefetch_json_block(items, i);
      for (size_t i = 0; i < kWriterKeysAhead; ++i) prefetch_json_keys(items, i);
      for (size_t k = 0; k < n; ++k) {
        const size_t i = sorted ? k : order[k];
        prefetch_json_block(items, i + kWriterPrefetchAhead);
        prefetch_json_keys(items, i + kWriterKeysAhead);
        if (k) out.put(',');
        if (pretty) newline(out, depth + 1);
        put_json_string(out, keys[i]);
        out.put(colon);
        write_value<as_read>(out, items[i], pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out.put('}');
      return;
    }
  }
}

}  // namespace

void append_f64(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  append_f64_shortest(out, d);
}

std::string format_f64(double d) {
  std::string s;
  append_f64(s, d);
  return s;
}

void append_json_string(std::string& out, std::string_view s) {
  JsonSink sink(out);
  put_json_string(sink, s);
}

void write_json(std::string& out, const JsonValue& v, JsonStyle style, int level) {
  JsonSink sink(out);
  write_value(sink, v, style == JsonStyle::Pretty, level);
}

std::string to_json_text(const JsonValue& v, JsonStyle style) {
  std::string out;
  write_json(out, v, style);
  return out;
}

std::string json_text_as_read(const JsonValue& v) {
  std::string out;
  {
    JsonSink sink(out);
    write_value<true>(sink, v, false, 0);
  }
  return out;
}

JsonValue color_to_value(Color c) {
  JsonValue a = JsonValue::array();
  a.push(JsonValue::from_u64(c.r));
  a.push(JsonValue::from_u64(c.g));
  a.push(JsonValue::from_u64(c.b));
  a.push(JsonValue::from_u64(c.a));
  return a;
}

void put_u8(JsonValue& obj, std::string_view key, uint8_t v) { obj.set(key, JsonValue::from_u64(v)); }
void put_u32(JsonValue& obj, std::string_view key, uint32_t v) { obj.set(key, JsonValue::from_u64(v)); }
void put_u64(JsonValue& obj, std::string_view key, uint64_t v) { obj.set(key, JsonValue::from_u64(v)); }
void put_i64(JsonValue& obj, std::string_view key, int64_t v) { obj.set(key, JsonValue::from_i64(v)); }
void put_f32(JsonValue& obj, std::string_view key, float v) { obj.set(key, JsonValue(v)); }
void put_f64(JsonValue& obj, std::string_view key, double v) { obj.set(key, JsonValue(v)); }
void put_bool(JsonValue& obj, std::string_view key, bool v) { obj.set(key, JsonValue(v)); }
void put_str(JsonValue& obj, std::string_view key, std::string_view v) { obj.set(key, JsonValue(v)); }
void put_opt_str(JsonValue& obj, std::string_view key, const std::optional<std::string>& v) {
  obj.set(key, v ? JsonValue(*v) : JsonValue());
}
void put_color(JsonValue& obj, std::string_view key, Color c) { obj.set(key, color_to_value(c)); }
void put_opt_color(JsonValue& obj, std::string_view key, const std::optional<Color>& c) {
  obj.set(key, c ? color_to_value(*c) : JsonValue());
}
void put_color_f32x4(JsonValue& obj, std::string_view key, const std::array<float, 4>& c) {
  JsonValue a = JsonValue::array();
  for (float f : c) a.push(JsonValue(f));
  obj.set(key, std::move(a));
}
void put_f64_list(JsonValue& obj, std::string_view key, std::span<const double> v) {
  JsonValue a = JsonValue::array();
  for (double d : v) a.push(JsonValue(d));
  obj.set(key, std::move(a));
}

}  // namespace korvane::kit
