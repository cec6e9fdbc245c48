#include "korvane-core/kit/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::kit {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

void append_u64(std::string& out, uint64_t v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, r.ptr);
}

// A line break and the indent of the nesting limit, appended in one piece.
constexpr std::string_view kIndent =
    "\n                                                                                "
    "                                                                                "
    "                                                                                "
    "                                  ";

void newline(std::string& out, int depth) {
  const size_t n = static_cast<size_t>(depth) * 2;
  if (n < kIndent.size()) {
    out.append(kIndent.data(), n + 1);
    return;
  }
  out.push_back('\n');
  out.append(n, ' ');
}

// Members and elements live in their own allocations, scattered over the heap: asking for a
// later sibling's blocks while this one is written hides most of the cache misses.
constexpr size_t kWriterPrefetchAhead = 4;

void prefetch_json_node(std::span<const JsonValue> items, size_t i) {
  if (i >= items.size()) return;
  const JsonValue& v = items[i];
  if (v.size() == 0) {
    if (v.kind() == JsonKind::String) json_scan::prefetch(v.as_string().data());
    return;
  }
  if (v.kind() == JsonKind::Object) json_scan::prefetch(v.keys().data());
  json_scan::prefetch(v.items().data());
}

void write_value(std::string& out, const JsonValue& v, bool pretty, int depth) {
  switch (v.kind()) {
    case JsonKind::Null:
      out += "null";
      return;
    case JsonKind::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case JsonKind::UInt:
      append_u64(out, v.as_u64());
      return;
    case JsonKind::Int: {
      char b[24];
      auto r = std::to_chars(b, b + sizeof b, v.as_i64());
      out.append(b, r.ptr);
      return;
    }
    case JsonKind::Float:
      append_f64(out, v.as_f64());
      return;
    case JsonKind::String:
      append_json_string(out, v.as_string());
      return;
    case JsonKind::Array: {
      const auto items = v.items();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      for (size_t i = 0; i < kWriterPrefetchAhead; ++i) prefetch_json_node(items, i);
      for (size_t i = 0; i < items.size(); ++i) {
        prefetch_json_node(items, i + kWriterPrefetchAhead);
        if (i) out.push_back(',');
        if (pretty) newline(out, depth + 1);
        write_value(out, items[i], pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out.push_back(']');
      return;
    }
    case JsonKind::Object: {
      const auto keys = v.keys();
      const auto items = v.items();
      if (keys.empty()) {
        out += "{}";
        return;
      }
      // Built objects are already in key order; parsed ones are sorted here, last duplicate kept.
      const bool sorted = v.keys_in_order();
      std::vector<uint32_t> order;
      if (!sorted) {
        order.resize(keys.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        size_t w = 0;
        for (size_t i = 0; i < order.size(); ++i) {
          if (i + 1 < order.size() && keys[order[i]] == keys[order[i + 1]]) continue;
          order[w++] = order[i];
        }
        order.resize(w);
      }
      const size_t n = sorted ? keys.size() : order.size();
      out.push_back('{');
      for (size_t i = 0; i < kWriterPrefetchAhead; ++i) prefetch_json_node(items, i);
      for (size_t k = 0; k < n; ++k) {
        const size_t i = sorted ? k : order[k];
        prefetch_json_node(items, i + kWriterPrefetchAhead);
        if (k) out.push_back(',');
        if (pretty) newline(out, depth + 1);
        append_json_string(out, keys[i]);
        out += pretty ? ": " : ":";
        write_value(out, items[i], pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out.push_back('}');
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
  out.push_back('"');
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    while (i + 8 <= s.size() && json_scan::plain8(s.data() + i, false)) i += 8;
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kLowerHex[c >> 4]);
        out.push_back(kLowerHex[c & 15]);
    }
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

void write_json(std::string& out, const JsonValue& v, JsonStyle style, int level) {
  write_value(out, v, style == JsonStyle::Pretty, level);
}

std::string to_json_text(const JsonValue& v, JsonStyle style) {
  std::string out;
  write_json(out, v, style);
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

JsonValue color_object_value(Color c) {
  JsonValue o = JsonValue::object();
  put_u8(o, "r", c.r);
  put_u8(o, "g", c.g);
  put_u8(o, "b", c.b);
  put_u8(o, "a", c.a);
  return o;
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
void put_color_object(JsonValue& obj, std::string_view key, Color c) { obj.set(key, color_object_value(c)); }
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
void put_opt_value(JsonValue& obj, std::string_view key, const std::optional<JsonValue>& v) {
  obj.set(key, v ? *v : JsonValue());
}
void put_point(JsonValue& obj, std::string_view key, float x, float y) {
  JsonValue p = JsonValue::object();
  put_f32(p, "x", x);
  put_f32(p, "y", y);
  obj.set(key, std::move(p));
}
void put_uuid_list(JsonValue& obj, std::string_view key, std::span<const std::string> ids) {
  JsonValue a = JsonValue::array();
  for (const auto& s : ids) a.push(JsonValue(s));
  obj.set(key, std::move(a));
}

}  // namespace korvane::kit
