// Strict JSON text parser producing the positioned value tree.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <vector>

#include "korvane-core/kit/json_arena.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::kit {

// The parser fills the fresh values it reads into in place, sparing a temporary and a
// move-assignment per node.
struct JsonParseAccess {
  // Byte order, as std::string's; most neighbouring keys differ in their first byte already.
  static bool key_before(const std::string& a, const std::string& b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
      return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
  }
  static void set_bool(JsonValue& v, bool b) {
    v.kind_ = JsonKind::Bool;
    v.u_ = b ? 1 : 0;
  }
  static void set_u64(JsonValue& v, uint64_t x) {
    v.kind_ = JsonKind::UInt;
    v.u_ = x;
  }
  static void set_negative(JsonValue& v, int64_t x) {
    v.kind_ = JsonKind::Int;
    v.u_ = static_cast<uint64_t>(x);
  }
  static void set_float(JsonValue& v, double d, bool out_of_range) {
    v.kind_ = JsonKind::Float;
    v.u_ = std::bit_cast<uint64_t>(d);
    v.out_of_range_ = out_of_range;
  }
  static std::string& make_string(JsonValue& v) {
    v.kind_ = JsonKind::String;
    return v.str_;
  }
  static void make_array(JsonValue& v) { v.kind_ = JsonKind::Array; }
  static void make_object(JsonValue& v) { v.kind_ = JsonKind::Object; }
  // A block from the document's arena for n elements (and keys, for an object).
  static JsonValue::Block* arena_block(JsonArena& arena, size_t n, bool object) {
    const size_t bytes = sizeof(JsonValue::Block) + n * (sizeof(JsonValue) + (object ? sizeof(std::string) : 0));
    JsonArenaChunk* chunk = nullptr;
    void* mem = arena.allocate(bytes, chunk);
    return new (mem) JsonValue::Block{chunk, 0, static_cast<uint32_t>(n)};
  }
  // Moves items[first..] in as the elements, in one block at their count.
  static void take_items(JsonValue& v, std::vector<JsonValue>& items, size_t first, JsonArena& arena) {
    const size_t n = items.size() - first;
    JsonValue::Block* b = arena_block(arena, n, false);
    JsonValue* cs = JsonValue::block_children(b);
    for (size_t k = 0; k < n; ++k) new (cs + k) JsonValue(std::move(items[first + k]));
    b->size = static_cast<uint32_t>(n);
    v.block_ = b;
  }
  static JsonValue take_tree_member(JsonValue& v, bool& holds_out_of_range) {
    holds_out_of_range = v.out_of_range_;
    if (v.has_block()) v.out_of_range_ = false;  // the parser's mark on a member holding one
    v.begin_ = v.end_ = v.key_end_ = JsonPos{};
    return std::move(v);
  }
  static void take_members(JsonValue& v, std::vector<std::string>& keys, std::vector<JsonValue>& values,
                           const std::vector<JsonPos>& key_ends, size_t first, JsonArena& arena) {
    const size_t n = values.size() - first;
    JsonValue::Block* b = arena_block(arena, n, true);
    JsonValue* cs = JsonValue::block_children(b);
    std::string* ks = JsonValue::block_keys(b);
    for (size_t k = 0; k < n; ++k) {
      if (k != 0 && !key_before(ks[k - 1], keys[first + k])) v.keys_in_order_ = false;
      new (ks + k) std::string(std::move(keys[first + k]));
      JsonValue* c = new (cs + k) JsonValue(std::move(values[first + k]));
      c->key_end_ = key_ends[first + k];
    }
    b->size = static_cast<uint32_t>(n);
    v.block_ = b;
  }
};

namespace {

class Parser {
 public:
  // Nodes take about three times the bytes of pretty text; the arena grows past a guess too small.
  explicit Parser(std::string_view t, bool tree_members = false)
      : arena_(t.size() * 3), p_(t.data()), n_(t.size()), tree_members_(tree_members) {}

  std::expected<JsonValue, JsonError> run() {
    JsonValue v;
    if (!parse_value(v, 0)) return std::unexpected(std::move(err_));
    skip_ws();
    if (i_ < n_) return std::unexpected(JsonError{"trailing characters", pos_of(i_)});
    return v;
  }

 private:
  // Column of the character at index i (1-based); for i == n the last character.
  JsonPos pos_of(size_t i) const {
    if (i >= n_) return {line_, static_cast<uint32_t>(n_ - line_start_)};
    return {line_, static_cast<uint32_t>(i - line_start_ + 1)};
  }
  bool fail(const char* msg, size_t at) {
    err_ = JsonError{msg, pos_of(at)};
    return false;
  }
  bool fail_eof(const char* msg) {
    err_ = JsonError{msg, {line_, static_cast<uint32_t>(n_ - line_start_)}};
    return false;
  }

  void skip_ws() {
    while (i_ < n_) {
      const char c = p_[i_];
      if (c == ' ') {
        ++i_;
        while (i_ + 8 <= n_ && json_scan::spaces8(p_ + i_)) i_ += 8;
      } else if (c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else {
        break;
      }
    }
  }

  bool parse_value(JsonValue& out, uint32_t depth) {
    skip_ws();
    if (i_ >= n_) return fail_eof("EOF while parsing a value");
    const size_t start = i_;
    const JsonPos begin = pos_of(i_);
    const size_t out_of_range_before = out_of_range_count_;
    switch (p_[i_]) {
      case 'n':
        if (!literal("null")) return false;
        break;
      case 't':
        if (!literal("true")) return false;
        JsonParseAccess::set_bool(out, true);
        break;
      case 'f':
        if (!literal("false")) return false;
        JsonParseAccess::set_bool(out, false);
        break;
      case '"':
        if (!parse_string(JsonParseAccess::make_string(out))) return false;
        break;
      case '[':
        if (depth + 1 >= kJsonDepthLimit) return fail("recursion limit exceeded", i_);
        if (!parse_array(out, depth + 1)) return false;
        break;
      case '{':
        if (depth + 1 >= kJsonDepthLimit) return fail("recursion limit exceeded", i_);
        if (!parse_object(out, depth + 1)) return false;
        break;
      default:
        if (p_[i_] == '-' || (p_[i_] >= '0' && p_[i_] <= '9')) {
          if (!parse_number(out)) return false;
        } else {
          return fail("expected value", i_);
        }
    }
    (void)start;
    if (!in_tree(depth)) out.set_positions(begin, pos_of(i_ - 1));
    if (tree_members_ && depth == 1 && out_of_range_count_ != out_of_range_before) out.set_out_of_range(true);
    return true;
  }

  bool literal(std::string_view word) {
    for (char c : word) {
      if (i_ >= n_) return fail_eof("EOF while parsing a value");
      if (p_[i_] != c) return fail("expected ident", i_);
      ++i_;
    }
    return true;
  }

  static int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool read_hex4(uint32_t& v) {
    v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= n_) return fail_eof("EOF while parsing a string");
      const int h = hexval(p_[i_]);
      if (h < 0) return fail("invalid escape", i_);
      v = v * 16 + static_cast<uint32_t>(h);
      ++i_;
    }
    return true;
  }

  static void put_utf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Length of a valid UTF-8 sequence starting at i, 0 when invalid.
  size_t utf8_len(size_t i) const {
    const auto b0 = static_cast<unsigned char>(p_[i]);
    auto cont = [&](size_t k) { return i + k < n_ && (static_cast<unsigned char>(p_[i + k]) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (!cont(1) || !cont(2)) return 0;
      const auto b1 = static_cast<unsigned char>(p_[i + 1]);
      if (b0 == 0xE0 && b1 < 0xA0) return 0;
      if (b0 == 0xED && b1 >= 0xA0) return 0;
      return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      const auto b1 = static_cast<unsigned char>(p_[i + 1]);
      if (b0 == 0xF0 && b1 < 0x90) return 0;
      if (b0 == 0xF4 && b1 >= 0x90) return 0;
      return 4;
    }
    return 0;
  }

  bool parse_string(std::string& s) {
    ++i_;  // opening quote
    for (;;) {
      size_t run = i_;
      while (run + 8 <= n_ && json_scan::plain8(p_ + run, true)) run += 8;
      while (run < n_) {
        const auto c = static_cast<unsigned char>(p_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      s.append(p_ + i_, run - i_);
      i_ = run;
      if (i_ >= n_) return fail_eof("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(p_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", i_);
      if (c >= 0x80) {
        const size_t len = utf8_len(i_);
        if (len == 0) return fail("invalid unicode code point", i_);
        s.append(p_ + i_, len);
        i_ += len;
        continue;
      }
      ++i_;  // backslash
      if (i_ >= n_) return fail_eof("EOF while parsing a string");
      const char e = p_[i_++];
      switch (e) {
        case '"':
          s.push_back('"');
          break;
        case '\\':
          s.push_back('\\');
          break;
        case '/':
          s.push_back('/');
          break;
        case 'b':
          s.push_back('\b');
          break;
        case 'f':
          s.push_back('\f');
          break;
        case 'n':
          s.push_back('\n');
          break;
        case 'r':
          s.push_back('\r');
          break;
        case 't':
          s.push_back('\t');
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!read_hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape", i_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= n_ || p_[i_] != '\\' || p_[i_ + 1] != 'u') {
              if (i_ >= n_) return fail_eof("EOF while parsing a string");
              return fail("unexpected end of hex escape", i_);
            }
            i_ += 2;
            uint32_t lo = 0;
            if (!read_hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape", i_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(s, cp);
          break;
        }
        default:
          return fail("invalid escape", i_ - 1);
      }
    }
  }

  bool parse_number(JsonValue& out) {
    const size_t start = i_;
    const bool neg = p_[i_] == '-';
    if (neg) ++i_;
    if (i_ >= n_) return fail_eof("EOF while parsing a value");
    if (p_[i_] < '0' || p_[i_] > '9') return fail("invalid number", i_);
    uint64_t mant = 0;
    bool overflow = false;
    if (p_[i_] == '0') {
      ++i_;
      if (i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9') return fail("invalid number", i_);
    } else {
      while (i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9') {
        const uint64_t d = static_cast<uint64_t>(p_[i_] - '0');
        if (mant > (std::numeric_limits<uint64_t>::max() - d) / 10)
          overflow = true;
        else
          mant = mant * 10 + d;
        ++i_;
      }
    }
    bool is_float = overflow;
    // Every digit in one mantissa while it stays below 2^53, and the power of ten it scales by.
    constexpr uint64_t kExact = uint64_t{1} << 53;
    uint64_t digits = mant;
    bool exact = !overflow && mant < kExact;
    int scale = 0;
    if (i_ < n_ && p_[i_] == '.') {
      is_float = true;
      ++i_;
      if (i_ >= n_) return fail_eof("EOF while parsing a value");
      if (p_[i_] < '0' || p_[i_] > '9') return fail("invalid number", i_);
      for (; i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9'; ++i_) {
        if (digits >= kExact / 10) {
          exact = false;
          continue;
        }
        digits = digits * 10 + static_cast<uint64_t>(p_[i_] - '0');
        --scale;
      }
    }
    if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
      is_float = true;
      ++i_;
      const bool eneg = i_ < n_ && p_[i_] == '-';
      if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
      if (i_ >= n_) return fail_eof("EOF while parsing a value");
      if (p_[i_] < '0' || p_[i_] > '9') return fail("invalid number", i_);
      int e = 0;
      for (; i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9'; ++i_)
        if (e < 1000) e = e * 10 + (p_[i_] - '0');
      scale += eneg ? -e : e;
    }
    if (!is_float) {
      if (!neg) {
        JsonParseAccess::set_u64(out, mant);
        return true;
      }
      // -0 and integers below the signed range read as floats, as the wire readers expect.
      if (mant != 0 && mant <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
        JsonParseAccess::set_negative(out, static_cast<int64_t>(0 - mant));
        return true;
      }
    }
    // Both the digits and the power of ten are exact doubles, so one multiply or divide rounds
    // the exact value once: the nearest double, as the full conversion gives.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && scale >= -22 && scale <= 22) {
      const double m = static_cast<double>(digits);
      const double d = scale < 0 ? m / kPow10[-scale] : m * kPow10[scale];
      JsonParseAccess::set_float(out, neg ? -d : d, false);
      return true;
    }
    bool range = false;
    const double d = parse_decimal_double(std::string_view(p_ + start, i_ - start), &range);
    JsonParseAccess::set_float(out, d, range && std::isinf(d));
    if (range && std::isinf(d)) ++out_of_range_count_;
    return true;
  }

  bool parse_array(JsonValue& out, uint32_t depth) {
    JsonParseAccess::make_array(out);
    ++i_;
    skip_ws();
    if (i_ >= n_) return fail_eof("EOF while parsing a list");
    if (p_[i_] == ']') {
      ++i_;
      return true;
    }
    // Elements gather in this level's scratch, so the array is allocated once at its size.
    auto& items = scratch(depth).values;
    const size_t first = items.size();
    for (;;) {
      items.emplace_back();
      if (!parse_value(items.back(), depth)) return false;
      skip_ws();
      if (i_ >= n_) return fail_eof("EOF while parsing a list");
      if (p_[i_] == ']') {
        ++i_;
        JsonParseAccess::take_items(out, items, first, arena_);
        items.resize(first);
        return true;
      }
      if (p_[i_] != ',') return fail("expected `,` or `]`", i_);
      ++i_;
      skip_ws();
      if (i_ < n_ && p_[i_] == ']') return fail("trailing comma", i_);
    }
  }

  bool parse_object(JsonValue& out, uint32_t depth) {
    JsonParseAccess::make_object(out);
    ++i_;
    skip_ws();
    if (i_ >= n_) return fail_eof("EOF while parsing an object");
    if (p_[i_] == '}') {
      ++i_;
      return true;
    }
    auto& sc = scratch(depth);
    const size_t first = sc.values.size();
    for (;;) {
      if (i_ >= n_) return fail_eof("EOF while parsing an object");
      if (p_[i_] != '"') return fail("key must be a string", i_);
      std::string& key = sc.keys.emplace_back();
      if (!parse_string(key)) return false;
      sc.key_ends.push_back(in_tree(depth) ? JsonPos{} : pos_of(i_ - 1));
      skip_ws();
      if (i_ >= n_) return fail_eof("EOF while parsing an object");
      if (p_[i_] != ':') return fail("expected `:`", i_);
      ++i_;
      sc.values.emplace_back();
      if (!parse_value(sc.values.back(), depth)) return false;
      skip_ws();
      if (i_ >= n_) return fail_eof("EOF while parsing an object");
      if (p_[i_] == '}') {
        ++i_;
        JsonParseAccess::take_members(out, sc.keys, sc.values, sc.key_ends, first, arena_);
        sc.values.resize(first);
        sc.keys.resize(first);
        sc.key_ends.resize(first);
        // Text from our own writers is in key order; anything else is put in it here.
        if (in_tree(depth) && !out.keys_in_order()) out = std::move(out).to_tree();
        return true;
      }
      if (p_[i_] != ',') return fail("expected `,` or `}`", i_);
      ++i_;
      skip_ws();
      if (i_ < n_ && p_[i_] == '}') return fail("trailing comma", i_);
    }
  }

  // The members of the container open at each nesting level; a deque, so a deeper level
  // added keeps references into the outer ones valid.
  struct Scratch {
    std::vector<JsonValue> values;
    std::vector<std::string> keys;
    std::vector<JsonPos> key_ends;
  };
  Scratch& scratch(uint32_t depth) {
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    return scratch_[depth];
  }

  // Values at this depth lie inside a top-level member read as a value tree.
  bool in_tree(uint32_t depth) const { return tree_members_ && depth >= 2; }

  std::deque<Scratch> scratch_;
  JsonArena arena_;
  const char* p_;
  size_t n_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  bool tree_members_;
  size_t out_of_range_count_ = 0;
  JsonError err_;
};

}  // namespace

std::expected<JsonValue, JsonError> parse_json(std::string_view text) { return Parser(text).run(); }

std::expected<JsonValue, JsonError> parse_json_members_as_trees(std::string_view text) {
  return Parser(text, true).run();
}

JsonValue take_tree_member(JsonValue&& member, bool& holds_out_of_range) {
  return JsonParseAccess::take_tree_member(member, holds_out_of_range);
}

}  // namespace korvane::kit
