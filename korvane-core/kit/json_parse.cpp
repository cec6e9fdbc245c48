// Strict JSON text parser producing the positioned value tree.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "korvane-core/kit/json_arena.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/json_side_by_side.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::kit {

// A value read but not yet placed: the parser gathers each container's members as these
// small records and builds the nodes once, straight into the container's block, so no node
// or string is made twice.
struct JsonSlot {
  JsonKind kind = JsonKind::Null;
  bool out_of_range = false;
  bool keys_in_order = true;
  // Strings: their bytes are the text's own (no escape in them) or lie in the parser's
  // decoded buffer, at `bits`.
  bool decoded = false;
  size_t len = 0;
  uint64_t bits = 0;  // Bool, UInt, Int, a Float's bits; a container's block; a string's offset
};

struct JsonKeySlot {
  uint64_t offset = 0;
  size_t len = 0;
  bool decoded = false;
};

// Where a member or an element lies, kept beside its slot only where the tree keeps positions:
// inside a member read as a tree (most of a large document) the slots carry nothing to drop.
struct JsonSpan {
  JsonPos begin, end, key_end;
};

// A container read ahead of the document's own pass, where a line start that looked like a
// member or an element at `depth` puts a value. Readers and the pass meet through `state`.
struct JsonPiece {
  enum State : uint8_t {
    Idle,       // nobody has it yet
    Reading,    // a reader has it
    Read,       // the reader is done: the fields below are set
    Skipped,    // the pass reads the text itself; nobody reads it ahead
    Abandoned,  // the pass went on while it was read: the reader frees what it read
  };
  std::atomic<uint8_t> state{Idle};
  size_t at = 0;     // where the container's bracket is
  size_t limit = 0;  // no byte at or past this one is read: the next line start as shallow
  uint32_t depth = 0;
  bool ok = false;
  size_t end = 0;  // just past its closing bracket
  JsonSlot slot;
  uint32_t lines = 0;       // newlines inside it
  size_t line_start = 0;    // just past the last of them
  size_t out_of_range = 0;  // literals beyond the double range inside it
};

struct JsonParseAccess {
  static bool key_before(std::string_view a, std::string_view b) {
    // Most neighbouring keys differ in their first byte already.
    if (!a.empty() && !b.empty() && a[0] != b[0])
      return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
  }
  // A block from the document's arena for n elements (and keys, for an object).
  static JsonValue::Block* arena_block(JsonArena& arena, size_t n, bool object) {
    JsonArenaChunk* chunk = nullptr;
    void* mem = arena.allocate(JsonValue::block_bytes(n, object, false), chunk);
    return new (mem) JsonValue::Block{reinterpret_cast<uintptr_t>(chunk), 0, static_cast<uint32_t>(n)};
  }
  // A string of the n bytes at p, made at its size in one step; short ones (most keys) are
  // copied in two overlapping moves rather than by a call. (The size the library passes the
  // copy is not used: g++ 12 passes the capacity it rounded up to.)
  [[gnu::always_inline]] static void make_string(void* at, const char* p, size_t n) {
    std::string* s = new (at) std::string();
    s->resize_and_overwrite(n, [p, n](char* d, size_t) {
      if (n >= 8 && n <= 16) {
        std::memcpy(d, p, 8);
        std::memcpy(d + n - 8, p + n - 8, 8);
      } else if (n >= 4 && n < 8) {
        std::memcpy(d, p, 4);
        std::memcpy(d + n - 4, p + n - 4, 4);
      } else {
        std::memcpy(d, p, n);
      }
      return n;
    });
  }
  // Gives a fresh null node what the slot stands for; `text` and `decoded` hold the string
  // bytes. A string is made at its size in one step, and the node is a string only once it is.
  [[gnu::always_inline]] static void place(void* at, const JsonSlot& s, const char* text, const std::string& decoded,
                                           const JsonSpan* span) {
    JsonValue& v = *new (at) JsonValue();
    if (s.kind == JsonKind::String)
      make_string(&v.str_, (s.decoded ? decoded.data() : text) + s.bits, s.len);
    else
      v.u_ = s.bits;
    v.kind_ = s.kind;
    v.out_of_range_ = s.out_of_range;
    v.keys_in_order_ = s.keys_in_order;
    if (span) {
      v.begin_ = span->begin;
      v.end_ = span->end;
      v.key_end_ = span->key_end;
    }
  }
  static JsonValue make(const JsonSlot& s, const char* text, const std::string& decoded, const JsonSpan& span) {
    JsonValue v;
    place(&v, s, text, decoded, &span);
    return v;
  }
  // The block a container slot owns, freed (a parse given up half-way).
  static void drop(JsonSlot& s) {
    if ((s.kind == JsonKind::Array || s.kind == JsonKind::Object) && s.bits != 0)
      JsonValue::release_block(reinterpret_cast<JsonValue::Block*>(s.bits), s.kind == JsonKind::Object);
    s.bits = 0;
  }
  // `spans`: one per slot, or null for values that keep no positions.
  static void take_items(JsonSlot& out, const JsonSlot* items, const JsonSpan* spans, size_t n, const char* text,
                         const std::string& decoded, JsonArena& arena) {
    JsonValue::Block* b = arena_block(arena, n, false);
    JsonValue* cs = JsonValue::block_children(b);
    if (spans)
      for (size_t k = 0; k < n; ++k) place(cs + k, items[k], text, decoded, spans + k);
    else
      for (size_t k = 0; k < n; ++k) place(cs + k, items[k], text, decoded, nullptr);
    b->size = static_cast<uint32_t>(n);
    out.bits = reinterpret_cast<uint64_t>(b);
  }
  static void take_members(JsonSlot& out, const JsonSlot* values, const JsonKeySlot* keys, const JsonSpan* spans,
                           size_t n, const char* text, const std::string& decoded, JsonArena& arena) {
    JsonValue::Block* b = arena_block(arena, n, true);
    JsonValue* cs = JsonValue::block_children(b);
    std::string* ks = JsonValue::block_keys(b);
    std::string_view prev;
    for (size_t k = 0; k < n; ++k) {
      const std::string_view key((keys[k].decoded ? decoded.data() : text) + keys[k].offset, keys[k].len);
      if (k != 0 && !key_before(prev, key)) out.keys_in_order = false;
      prev = key;
      make_string(ks + k, key.data(), key.size());
      place(cs + k, values[k], text, decoded, spans ? spans + k : nullptr);
    }
    b->size = static_cast<uint32_t>(n);
    out.bits = reinterpret_cast<uint64_t>(b);
  }
  // The tree form of an object slot out of key order; one with a repeated key keeps `text`,
  // its source.
  static void sort_object(JsonSlot& out, std::string_view text) {
    JsonValue v = JsonValue::object();
    v.block_ = reinterpret_cast<JsonValue::Block*>(out.bits);
    v.keys_in_order_ = false;
    const uint32_t members = v.block_->size;
    v = std::move(v).to_tree();
    if (v.block_->size != members) v.keep_source_text(std::string(text));
    out.bits = reinterpret_cast<uint64_t>(v.block_);
    out.keys_in_order = v.keys_in_order_;
    v.block_ = nullptr;
  }
  // A container slot that keeps its source text.
  static void keep_text(JsonSlot& out, std::string_view text) {
    auto* b = reinterpret_cast<JsonValue::Block*>(out.bits);
    if (!b) return;
    b = JsonValue::block_with_text(b, out.kind == JsonKind::Object, std::string(text));
    out.bits = reinterpret_cast<uint64_t>(b);
  }
  static JsonValue take_tree_member(JsonValue& v, bool& holds_out_of_range) {
    holds_out_of_range = v.out_of_range_;
    if (v.has_block()) v.out_of_range_ = false;  // the parser's mark on a member holding one
    v.begin_ = v.end_ = v.key_end_ = JsonPos{};
    return std::move(v);
  }
};

namespace {

class Parser {
 public:
  // Nodes take about three times the bytes of pretty text; the arena grows past a guess too small.
  explicit Parser(std::string_view t, bool tree_members = false) : Parser(t, tree_members, t.size()) {}
  Parser(std::string_view t, bool tree_members, size_t read_bytes)
      : arena_(read_bytes * 3),
        p_(t.data()),
        n_(t.size()),
        tree_members_(tree_members),
        tree_from_(tree_members ? 2 : std::numeric_limits<uint32_t>::max()) {}

  // The document's pass takes each of `pieces` (in text order) where it meets its container
  // at the depth it was read at; it reads the others itself, and frees them.
  // It tells where it is in `pass_at` as it meets each piece.
  void take_pieces(std::span<JsonPiece> pieces, std::atomic<size_t>& pass_at) {
    pieces_ = pieces;
    pass_at_ = &pass_at;
    pass_at.store(0, std::memory_order_relaxed);
    next_at_ = pieces.empty() ? kNoPiece : pieces.front().at;
  }

  std::expected<JsonValue, JsonError> run() {
    JsonSlot top;
    if (!parse_value(top, 0)) {
      // The containers closed before the error hold blocks; nothing else does.
      drop_scratch();
      JsonParseAccess::drop(top);
      drop_pieces_before(kNoPiece);
      return std::unexpected(std::move(err_));
    }
    drop_pieces_before(kNoPiece);
    JsonValue v = JsonParseAccess::make(top, p_, decoded_, span_);
    skip_ws();
    if (i_ < n_) return std::unexpected(JsonError{"trailing characters", pos_of(i_)});
    return v;
  }

  // Where the value of the member whose key begins at `start` begins, or kNoPiece.
  size_t value_after_key(size_t start) {
    i_ = start;
    uint64_t offset = 0;
    size_t len = 0;
    bool decoded = false;
    if (!parse_string(offset, len, decoded)) return kNoPiece;
    skip_ws();
    if (i_ >= n_ || p_[i_] != ':') return kNoPiece;
    ++i_;
    skip_ws();
    return i_;
  }

  // Reads the piece's container as the document's pass would at that depth, unless the pass
  // has taken it over.
  void read_ahead(JsonPiece& pc) {
    uint8_t idle = JsonPiece::Idle;
    if (!pc.state.compare_exchange_strong(idle, JsonPiece::Reading, std::memory_order_acq_rel)) return;
    i_ = pc.at;
    line_start_ = pc.at;
    line_ = 0;
    if (i_ < n_ && (p_[i_] == '{' || p_[i_] == '[')) {
      if (parse_value(pc.slot, pc.depth)) {
        pc.ok = true;
        pc.end = i_;
        pc.lines = line_;
        pc.line_start = line_start_;
        pc.out_of_range = out_of_range_count_;
      } else {
        drop_scratch();
        JsonParseAccess::drop(pc.slot);
      }
    }
    uint8_t reading = JsonPiece::Reading;
    if (!pc.state.compare_exchange_strong(reading, JsonPiece::Read, std::memory_order_acq_rel))
      JsonParseAccess::drop(pc.slot);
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

  [[gnu::always_inline]] void skip_ws() {
    // Most calls find no white space at all.
    if (!at_blank()) return;
    skip_ws_run();
  }

  // False at a byte that is surely no white space (and at the end).
  bool at_blank() const { return i_ < n_ && static_cast<unsigned char>(p_[i_]) <= ' '; }

  void skip_ws_run() {
    // Pretty text has two kinds of run: one space after a colon, and a line break with the next
    // line's indentation. Each is one look; anything else takes the general scan.
    const char c0 = p_[i_];
    if (c0 == ' ') {
      if (i_ + 1 < n_ && static_cast<unsigned char>(p_[i_ + 1]) > ' ') {
        ++i_;
        return;
      }
    } else if (c0 == '\n') {
      if (const size_t at = line_content_after(i_); at != 0) return step_line(i_, at);
    }
    skip_blanks();
  }

  // Out of line, so the two looks above save no registers.
  [[gnu::noinline]] void skip_blanks() {
    json_scan::TextCursor c{i_, line_, line_start_};
    json_scan::skip_blanks(p_, n_, c);
    i_ = c.i;
    line_ = c.line;
    line_start_ = c.line_start;
  }

  void drop_scratch() {
    for (Scratch& sc : scratch_)
      for (size_t k = 0; k < sc.values.size(); ++k) JsonParseAccess::drop(sc.values.data()[k]);
  }

  static constexpr size_t kNoPiece = std::numeric_limits<size_t>::max();

  // The pass reads the piece's text itself: a piece nobody has is never read, one being read
  // is freed by its reader, one read is freed here.
  static void give_up(JsonPiece& pc) {
    uint8_t s = pc.state.load(std::memory_order_acquire);
    for (;;) {
      if (s == JsonPiece::Read) {
        JsonParseAccess::drop(pc.slot);
        return;
      }
      const uint8_t to = s == JsonPiece::Idle ? JsonPiece::Skipped : JsonPiece::Abandoned;
      if (pc.state.compare_exchange_weak(s, to, std::memory_order_acq_rel)) return;
    }
  }

  // Gives up the pieces not taken that begin before `at`.
  void drop_pieces_before(size_t at) {
    while (!pieces_.empty() && pieces_.front().at < at) {
      give_up(pieces_.front());
      pieces_ = pieces_.subspan(1);
    }
    next_at_ = pieces_.empty() ? kNoPiece : pieces_.front().at;
    if (pass_at_) pass_at_->store(at, std::memory_order_relaxed);
  }

  // The piece read ahead for the value at i_, when it is read already and at this depth;
  // the pass never waits for one.
  bool take_piece(JsonSlot& out, uint32_t depth) {
    drop_pieces_before(i_);
    if (next_at_ != i_) return false;
    JsonPiece& pc = pieces_.front();
    const bool usable =
        pc.state.load(std::memory_order_acquire) == JsonPiece::Read && pc.ok && pc.depth == depth && in_tree(depth);
    pieces_ = pieces_.subspan(1);
    next_at_ = pieces_.empty() ? kNoPiece : pieces_.front().at;
    if (!usable) {
      give_up(pc);
      return false;
    }
    out = pc.slot;
    pc.slot = JsonSlot{};
    i_ = pc.end;
    line_ += pc.lines;
    if (pc.lines != 0) line_start_ = pc.line_start;
    out_of_range_count_ += pc.out_of_range;
    return true;
  }

  bool parse_value(JsonSlot& out, uint32_t depth) {
    skip_ws();
    if (i_ >= n_) return fail_eof("EOF while parsing a value");
    return in_tree(depth) ? parse_value_here<false>(out, depth) : parse_value_here<true>(out, depth);
  }

  // The value at i_ (< n_, no white space there). Outside trees its place is left in span_.
  // Built into each container's loop: only containers cost a call.
  // `spans`: whether values at this depth keep positions (!in_tree(depth)), fixed per loop.
  template <bool spans>
  [[gnu::always_inline]] bool parse_value_here(JsonSlot& out, uint32_t depth) {
    if (i_ >= next_at_ && take_piece(out, depth)) return true;
    const JsonPos begin = spans ? pos_of(i_) : JsonPos{};
    const size_t out_of_range_before = out_of_range_count_;
    switch (p_[i_]) {
      case 'n':
        if (!literal("null")) return false;
        break;
      case 't':
        if (!literal("true")) return false;
        out.kind = JsonKind::Bool;
        out.bits = 1;
        break;
      case 'f':
        if (!literal("false")) return false;
        out.kind = JsonKind::Bool;
        break;
      case '"':
        out.kind = JsonKind::String;
        if (!parse_string(out.bits, out.len, out.decoded)) return false;
        break;
      case '[':
        if (depth + 1 >= kJsonDepthLimit) return fail("recursion limit exceeded", i_);
        if (!(in_tree(depth + 1) ? parse_array<false>(out, depth + 1) : parse_array<true>(out, depth + 1)))
          return false;
        break;
      case '{':
        if (depth + 1 >= kJsonDepthLimit) return fail("recursion limit exceeded", i_);
        if (!(in_tree(depth + 1) ? parse_object<false>(out, depth + 1) : parse_object<true>(out, depth + 1)))
          return false;
        break;
      default:
        if (p_[i_] == '-' || (p_[i_] >= '0' && p_[i_] <= '9')) {
          if (!parse_number(out)) return false;
        } else {
          return fail("expected value", i_);
        }
    }
    if (!spans) return true;
    span_.begin = begin;
    span_.end = pos_of(i_ - 1);
    if (tree_members_ && depth == 1 && out_of_range_count_ != out_of_range_before) out.out_of_range = true;
    return true;
  }

  // The word at i_ in one compare when the text holds it whole; the walk tells where it differs.
  [[gnu::always_inline]] bool literal(std::string_view word) {
    if (i_ + word.size() <= n_ && std::memcmp(p_ + i_, word.data(), word.size()) == 0) {
      i_ += word.size();
      return true;
    }
    return literal_walk(word);
  }
  [[gnu::noinline]] bool literal_walk(std::string_view word) {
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

  // A string's bytes are the text's own, from `offset`, unless an escape in it made them
  // `decoded`: then they lie at `offset` in decoded_. Most are plain ASCII, read here sixteen
  // bytes a look; the rest take the full walk from the start.
  [[gnu::always_inline]] bool parse_string(uint64_t& offset, size_t& len, bool& decoded) {
    for (size_t run = i_ + 1; run + 16 <= n_; run += 16) {
      const json_scan::StringMasks16 m = json_scan::string_masks16(p_ + run);
      const auto k = static_cast<unsigned>(std::countr_zero(m.quotes | 0x10000u));
      if ((m.other & ((1u << k) - 1)) != 0) break;
      if (k == 16) continue;
      offset = i_ + 1;
      len = run + k - (i_ + 1);
      decoded = false;
      i_ = run + k + 1;
      return true;
    }
    return parse_string_walk(offset, len, decoded);
  }
  [[gnu::noinline]] bool parse_string_walk(uint64_t& offset, size_t& len, bool& decoded) {
    ++i_;  // opening quote
    const size_t first = i_;
    size_t decoded_first = 0;
    bool escaped = false;
    for (;;) {
      size_t run = i_;
      while (run + 16 <= n_) {
        const unsigned k = json_scan::first_special16(p_ + run, true);
        run += k;
        if (k != 16) break;
      }
      while (run < n_) {
        const auto c = static_cast<unsigned char>(p_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      if (escaped) decoded_.append(p_ + i_, run - i_);
      i_ = run;
      if (i_ >= n_) return fail_eof("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(p_[i_]);
      if (c == '"') {
        decoded = escaped;
        offset = escaped ? decoded_first : first;
        len = escaped ? decoded_.size() - decoded_first : i_ - first;
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", i_);
      if (c >= 0x80) {
        const size_t bytes = utf8_len(i_);
        if (bytes == 0) return fail("invalid unicode code point", i_);
        if (escaped) decoded_.append(p_ + i_, bytes);
        i_ += bytes;
        continue;
      }
      if (!escaped) {
        escaped = true;
        decoded_first = decoded_.size();
        decoded_.append(p_ + first, i_ - first);
      }
      std::string& s = decoded_;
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

  static constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 10'000'000};

  bool parse_number(JsonSlot& out) {
    const size_t start = i_;
    const bool neg = p_[i_] == '-';
    if (neg) ++i_;
    if (i_ >= n_) return fail_eof("EOF while parsing a value");
    if (p_[i_] < '0' || p_[i_] > '9') return fail("invalid number", i_);
    uint64_t mant = 0;
    bool overflow = false;
    constexpr uint64_t kMaxTenth = std::numeric_limits<uint64_t>::max() / 10;
    if (p_[i_] == '0') {
      ++i_;
      if (i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9') return fail("invalid number", i_);
    } else if (const json_scan::DigitRun run =
                   i_ + 8 <= n_ ? json_scan::digit_run8(p_ + i_) : json_scan::DigitRun{8, 0};
               run.count < 8) {
      mant = run.value;
      i_ += run.count;
    } else {
      // Eight digits a step while eight more cannot overflow.
      while (i_ + 8 <= n_ && mant < 100'000'000'000u) {
        const uint64_t x = json_scan::load8(p_ + i_);
        if (!json_scan::digits8(x)) break;
        mant = mant * 100'000'000u + json_scan::value8(x);
        i_ += 8;
      }
      while (i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9') {
        const uint64_t d = static_cast<uint64_t>(p_[i_] - '0');
        // mant * 10 + d would pass the largest value, 18446744073709551615.
        if (mant > kMaxTenth || (mant == kMaxTenth && d > 5))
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
      // Eight digits a step while each of them would pass the check below; fewer than eight
      // left end the fraction in that step.
      while (i_ + 8 <= n_ && digits < kExact / 10 / 10'000'000) {
        if (const json_scan::DigitRun run = json_scan::digit_run8(p_ + i_); run.count < 8) {
          digits = digits * kPow10Int[run.count] + run.value;
          scale -= static_cast<int>(run.count);
          i_ += run.count;
          break;
        }
        digits = digits * 100'000'000u + json_scan::value8(json_scan::load8(p_ + i_));
        scale -= 8;
        i_ += 8;
      }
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
      for (; i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9'; ++i_) {
        if (e < 1000)
          e = e * 10 + (p_[i_] - '0');
        else
          exact = false;  // a capped exponent is not the number's: the full conversion reads it
      }
      scale += eneg ? -e : e;
    }
    if (!is_float) {
      if (!neg) {
        out.kind = JsonKind::UInt;
        out.bits = mant;
        return true;
      }
      // -0 and integers below the signed range read as floats, as the wire readers expect.
      if (mant != 0 && mant <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
        out.kind = JsonKind::Int;
        out.bits = 0 - mant;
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
      set_float(out, neg ? -d : d, false);
      return true;
    }
    bool range = false;
    const double d = parse_decimal_double(std::string_view(p_ + start, i_ - start), &range);
    set_float(out, d, range && std::isinf(d));
    if (range && std::isinf(d)) {
      ++out_of_range_count_;
      literal_beyond_range_ = true;
    }
    return true;
  }

  // The tree holds a literal beyond the double range as an infinity: the innermost container
  // of one keeps its text, so the digits are written back as they were.
  void keep_digits(JsonSlot& out, size_t open) {
    JsonParseAccess::keep_text(out, std::string_view(p_ + open, i_ - open));
    literal_beyond_range_ = false;
  }

  static void set_float(JsonSlot& out, double d, bool out_of_range) {
    out.kind = JsonKind::Float;
    out.bits = std::bit_cast<uint64_t>(d);
    out.out_of_range = out_of_range;
  }

  // Where the content of the line after the line break at nl begins, when its indentation is
  // shorter than one look and a byte that is no white space follows it; else 0.
  [[gnu::always_inline]] size_t line_content_after(size_t nl) const {
    if (nl + 33 > n_) return 0;
    const size_t at = nl + 1 + json_scan::leading_spaces32(p_ + nl + 1);
    return at < nl + 33 && static_cast<unsigned char>(p_[at]) > ' ' ? at : 0;
  }
  void step_line(size_t nl, size_t at) {
    ++line_;
    line_start_ = nl + 1;
    i_ = at;
  }

  // Past a container's opening bracket, where pretty text breaks the line: the look of
  // skip_ws_run() built in here.
  [[gnu::always_inline]] void skip_ws_after_open() {
    if (i_ < n_ && p_[i_] == '\n') {
      if (const size_t at = line_content_after(i_); at != 0) return step_line(i_, at);
    }
    skip_ws();
  }

  // After a member or an element of pretty text, in one look: `,`, a line break and the
  // indentation before the next one, when it begins with `next` (`next` 0: with anything but
  // `close`). Anything else is left to the general steps.
  [[gnu::always_inline]] bool next_line_after_comma(char next, char close) {
    if (i_ + 2 > n_ || std::memcmp(p_ + i_, ",\n", 2) != 0) return false;
    const size_t at = line_content_after(i_ + 1);
    if (at == 0 || (next != 0 ? p_[at] != next : p_[at] == close)) return false;
    step_line(i_ + 1, at);
    return true;
  }
  // Or a line break and the indentation before the closing bracket, which it steps past.
  [[gnu::always_inline]] bool closed_on_next_line(char close) {
    if (i_ >= n_ || p_[i_] != '\n') return false;
    const size_t at = line_content_after(i_);
    if (at == 0 || p_[at] != close) return false;
    step_line(i_, at + 1);
    return true;
  }

  template <bool spans>
  [[gnu::noinline]] bool parse_array(JsonSlot& out, uint32_t depth) {
    out.kind = JsonKind::Array;
    const size_t open = i_;
    ++i_;
    skip_ws_after_open();
    if (i_ >= n_) return fail_eof("EOF while parsing a list");
    if (p_[i_] == ']') {
      ++i_;
      return true;
    }
    // Elements gather in this level's scratch, so the array is allocated once at its size.
    Scratch& sc = scratch(depth);
    const size_t first = sc.values.size();
    for (;;) {
      // Here i_ is at the element, past any white space.
      if (!parse_value_here<spans>(sc.values.push(), depth)) return false;
      if (spans) sc.spans.push(span_);
      if (next_line_after_comma(0, ']')) continue;
      if (!closed_on_next_line(']')) {
        skip_ws();
        if (i_ >= n_) return fail_eof("EOF while parsing a list");
        if (p_[i_] == ']') {
          ++i_;
        } else {
          if (p_[i_] != ',') return fail("expected `,` or `]`", i_);
          ++i_;
          skip_ws();
          if (i_ < n_ && p_[i_] == ']') return fail("trailing comma", i_);
          if (i_ >= n_) return fail_eof("EOF while parsing a value");
          continue;
        }
      }
      JsonParseAccess::take_items(out, sc.values.data() + first, spans ? sc.spans.data() + first : nullptr,
                                  sc.values.size() - first, p_, decoded_, arena_);
      sc.values.resize(first);
      if (spans) sc.spans.resize(first);
      if (literal_beyond_range_) [[unlikely]]
        keep_digits(out, open);
      return true;
    }
  }

  template <bool spans>
  [[gnu::noinline]] bool parse_object(JsonSlot& out, uint32_t depth) {
    out.kind = JsonKind::Object;
    const size_t open = i_;
    ++i_;
    skip_ws_after_open();
    if (i_ >= n_) return fail_eof("EOF while parsing an object");
    if (p_[i_] == '}') {
      ++i_;
      return true;
    }
    Scratch& sc = scratch(depth);
    const size_t first = sc.values.size();
    for (;;) {
      if (i_ >= n_) return fail_eof("EOF while parsing an object");
      if (p_[i_] != '"') return fail("key must be a string", i_);
      JsonKeySlot& key = sc.keys.push();
      if (!parse_string(key.offset, key.len, key.decoded)) return false;
      const JsonPos key_end = spans ? pos_of(i_ - 1) : JsonPos{};
      // Pretty text puts one space after the colon.
      if (i_ + 2 < n_ && p_[i_] == ':' && p_[i_ + 1] == ' ' && static_cast<unsigned char>(p_[i_ + 2]) > ' ') {
        i_ += 2;
      } else {
        skip_ws();
        if (i_ >= n_) return fail_eof("EOF while parsing an object");
        if (p_[i_] != ':') return fail("expected `:`", i_);
        ++i_;
        skip_ws();
        if (i_ >= n_) return fail_eof("EOF while parsing a value");
      }
      if (!parse_value_here<spans>(sc.values.push(), depth)) return false;
      if (spans) sc.spans.push({span_.begin, span_.end, key_end});
      if (next_line_after_comma('"', '}')) continue;
      if (!closed_on_next_line('}')) {
        skip_ws();
        if (i_ >= n_) return fail_eof("EOF while parsing an object");
        if (p_[i_] != '}') {
          if (p_[i_] != ',') return fail("expected `,` or `}`", i_);
          ++i_;
          skip_ws();
          if (i_ < n_ && p_[i_] == '}') return fail("trailing comma", i_);
          continue;
        }
        ++i_;
      }
      JsonParseAccess::take_members(out, sc.values.data() + first, sc.keys.data() + first,
                                    spans ? sc.spans.data() + first : nullptr, sc.values.size() - first, p_, decoded_,
                                    arena_);
      sc.values.resize(first);
      sc.keys.resize(first);
      if (spans) sc.spans.resize(first);
      // Text from our own writers is in key order; anything else is put in it here.
      if (!spans && !out.keys_in_order) JsonParseAccess::sort_object(out, std::string_view(p_ + open, i_ - open));
      if (literal_beyond_range_) [[unlikely]]
        keep_digits(out, open);
      return true;
    }
  }

  // A stack of plain records that keeps its memory as it shrinks: one push is a compare and
  // a store.
  template <class T>
  class Stack {
   public:
    T& push() {
      if (size_ == cap_) [[unlikely]]
        grow();
      T* at = data_ + size_++;
      *at = T{};
      return *at;
    }
    void push(const T& v) { push() = v; }
    T* data() { return data_; }
    size_t size() const { return size_; }
    void resize(size_t n) { size_ = n; }  // n <= size()

   private:
    [[gnu::noinline]] void grow() {
      buf_.resize(std::max<size_t>(64, cap_ * 2));
      data_ = buf_.data();
      cap_ = buf_.size();
    }
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
    std::vector<T> buf_;
  };

  // The members of the container open at each nesting level; a deque, so a deeper level
  // added keeps references into the outer ones valid.
  struct Scratch {
    Stack<JsonSlot> values;
    Stack<JsonKeySlot> keys;
    Stack<JsonSpan> spans;  // beside values, where they keep positions
  };
  Scratch& scratch(uint32_t depth) {
    Scratch* s = levels_[depth];
    if (!s) [[unlikely]]
      s = add_level(depth);
    return *s;
  }
  [[gnu::noinline]] Scratch* add_level(uint32_t depth) {
    for (uint32_t k = static_cast<uint32_t>(scratch_.size()); k <= depth; ++k) levels_[k] = &scratch_.emplace_back();
    return levels_[depth];
  }

  // Values at this depth lie inside a top-level member read as a value tree.
  bool in_tree(uint32_t depth) const { return depth >= tree_from_; }

  std::deque<Scratch> scratch_;
  // scratch_[depth], without the deque's index arithmetic once per container.
  std::array<Scratch*, kJsonDepthLimit> levels_{};
  // The bytes of strings with escapes, decoded; strings without lie in the text itself.
  std::string decoded_;
  JsonArena arena_;
  const char* p_;
  size_t n_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  bool tree_members_;
  uint32_t tree_from_;  // the depth trees begin at
  size_t out_of_range_count_ = 0;
  // A literal beyond the double range read since the last container closed.
  bool literal_beyond_range_ = false;
  JsonError err_;
  // Where the last value read outside a tree lies (its key's end is the caller's).
  JsonSpan span_;
  std::span<JsonPiece> pieces_;
  size_t next_at_ = kNoPiece;
  std::atomic<size_t>* pass_at_ = nullptr;
};

// A line of pretty text that begins a member (a key) or an element (a bracket) at an
// indentation that tells its depth.
struct LineStart {
  size_t at;
  uint32_t indent;
};

// Deeper lines than this are never worth a job of their own in the documents we read.
constexpr uint32_t kMaxPieceIndent = 8;

// The line starts in [from, to) (a line may run on past `to`).
void find_line_starts(std::string_view text, size_t from, size_t to, std::vector<LineStart>& out) {
  const char* p = text.data();
  const size_t n = text.size();
  const auto look = [&](size_t nl) {
    size_t k = nl + 1;
    while (k < n && k - nl - 1 <= kMaxPieceIndent && p[k] == ' ') ++k;
    const auto indent = static_cast<uint32_t>(k - nl - 1);
    if (k >= n || indent == 0 || indent > kMaxPieceIndent || indent % 2 != 0) return;
    if (p[k] == '"' || p[k] == '{' || p[k] == '[') out.push_back({k, indent});
  };
  // Most lines are indented deeper: only a newline followed by fewer than kPast spaces is
  // looked at. Bit j of `run` tells that the kPast bytes after byte j are all spaces.
  constexpr size_t kPast = kMaxPieceIndent + 1;
  static_assert(kPast <= 16);
  size_t i = from;
  for (; i + 16 <= to && i + 32 <= n; i += 16) {
    const unsigned newlines = json_scan::matches16(p + i, '\n');
    if (newlines == 0) continue;
    uint32_t run = json_scan::spaces32(p + i) >> 1;
    size_t len = 1;
    for (; len * 2 <= kPast; len *= 2) run &= run >> len;
    if (len < kPast) run &= run >> (kPast - len);
    for (unsigned m = newlines & ~run; m != 0; m &= m - 1) look(i + std::countr_zero(m));
  }
  for (; i < to; ++i)
    if (p[i] == '\n') look(i);
}

// The containers to read ahead: the shallowest ones no larger than a piece, under the
// top-level members (whose positions the document's pass keeps). Smaller ones than a
// sixteenth of a piece are left to that pass.
std::vector<JsonPiece> plan_pieces(std::string_view text, const JsonSideBySide& side) {
  const size_t block = std::max(side.piece_bytes, size_t(64) << 10);
  const size_t blocks = (text.size() + block - 1) / block;
  std::vector<std::vector<LineStart>> found(blocks);
  side.run(blocks,
           [&](size_t b) { find_line_starts(text, b * block, std::min(text.size(), (b + 1) * block), found[b]); });
  std::vector<LineStart> starts;
  for (auto& f : found) starts.insert(starts.end(), f.begin(), f.end());

  // Each line start's extent reaches the next one indented no deeper.
  std::vector<size_t> extent(starts.size(), text.size());
  std::vector<size_t> open;
  for (size_t k = 0; k < starts.size(); ++k) {
    while (!open.empty() && starts[open.back()].indent >= starts[k].indent) {
      extent[open.back()] = starts[k].at;
      open.pop_back();
    }
    open.push_back(k);
  }
  struct Planned {
    size_t at, limit;
    uint32_t depth;
  };
  std::vector<Planned> planned;
  size_t covered = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    if (starts[k].at < covered) continue;
    const uint32_t depth = starts[k].indent / 2;
    const size_t bytes = extent[k] - starts[k].at;
    const bool has_inner = k + 1 < starts.size() && starts[k + 1].at < extent[k];
    if (depth < 2 || (bytes > side.piece_bytes && has_inner)) continue;
    covered = extent[k];
    if (bytes < side.piece_bytes / 16) continue;
    size_t at = starts[k].at;
    if (text[at] == '"') at = Parser(text.substr(0, extent[k]), true, 0).value_after_key(at);
    if (at < extent[k]) planned.push_back({at, extent[k], depth});
  }
  std::vector<JsonPiece> pieces(planned.size());
  for (size_t k = 0; k < planned.size(); ++k) {
    pieces[k].at = planned[k].at;
    pieces[k].limit = planned[k].limit;
    pieces[k].depth = planned[k].depth;
  }
  return pieces;
}

// Where the pass is before it begins.
constexpr size_t kPassNotBegun = std::numeric_limits<size_t>::max() - 1;

// False when the pass, now at `pass`, would meet pieces[k] before a reader is done with it:
// it would read the piece itself, and the reader's work would be thrown away. The pass
// steps over the pieces before it that are read already; the rest it reads at least as fast
// as a reader (it was measured to catch up with one given less than half again the piece).
// Before the pass begins, every piece is.
bool worth_reading(std::span<JsonPiece> pieces, size_t k, size_t pass) {
  if (pass == kPassNotBegun) return true;
  const JsonPiece& pc = pieces[k];
  if (pass >= pc.at) return false;
  size_t ahead = pc.at - pass;
  for (size_t j = k; j-- > 0 && pieces[j].at >= pass;) {
    const JsonPiece& before = pieces[j];
    if (before.state.load(std::memory_order_acquire) != JsonPiece::Read || !before.ok) continue;
    ahead -= std::min(ahead, before.end - before.at);
  }
  return ahead / 3 >= (pc.limit - pc.at) / 2;
}

}  // namespace

std::expected<JsonValue, JsonError> parse_json(std::string_view text) { return Parser(text).run(); }

std::expected<JsonValue, JsonError> parse_json_members_as_trees(std::string_view text, const JsonSideBySide& side) {
  if (!side.run || text.size() < 2 * side.piece_bytes) return parse_json_members_as_trees(text);
  std::vector<JsonPiece> pieces = plan_pieces(text, side);
  // Job 0 is the document's pass, from the front; job k reads piece k - 1 ahead unless the pass
  // got there first. A pool hands the later jobs to other threads first, so they read from the
  // middle and the back while the pass reads what it meets itself: it never waits for a thread
  // held up elsewhere.
  std::optional<std::expected<JsonValue, JsonError>> read;
  std::atomic<size_t> pass_at{kPassNotBegun};
  side.run(pieces.size() + 1, [&](size_t k) {
    if (k == 0) {
      Parser whole(text, true);
      whole.take_pieces(pieces, pass_at);
      read = whole.run();
      return;
    }
    if (!worth_reading(pieces, k - 1, pass_at.load(std::memory_order_relaxed))) return;
    JsonPiece& pc = pieces[k - 1];
    Parser(text.substr(0, pc.limit), true, pc.limit - pc.at).read_ahead(pc);
  });
  return std::move(*read);
}

std::expected<JsonValue, JsonError> parse_json_members_as_trees(std::string_view text) {
  return Parser(text, true).run();
}

JsonValue take_tree_member(JsonValue&& member, bool& holds_out_of_range) {
  return JsonParseAccess::take_tree_member(member, holds_out_of_range);
}

}  // namespace korvane::kit
