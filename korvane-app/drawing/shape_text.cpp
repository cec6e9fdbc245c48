/*
 * Writes a drawing as compact JSON through a small staging buffer into a byte sink. write_shape
 * unpacks the variant, emits the kind's name and walks its fields; Writer::member then picks a
 * `value` overload from the member's type, and nested parts, lists and colours recurse through the
 * same overloads. The Writer remembers the first sink error and drops what follows, so the
 * emitting code needs no checks of its own. Each use must end with result(), because the
 * destructor does not flush and the tail of the text would be lost.
 */
#include "korvane-app/drawing/shape_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "korvane-app/drawing/shape_id_text.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::drawing {
namespace {

// Appends to a string; never fails.
class StringSink final : public ByteSink {
 public:
  // Keeps a reference, so the string must outlive the sink.
  explicit StringSink(std::string& out) : out_(out) {}
  SinkResult write(std::string_view bytes) override {
    out_.append(bytes);
    return {};
  }

 private:
  std::string& out_;
};

// Emits tokens into a sink; after the sink's first error every later write is skipped.
class Writer {
 public:
  explicit Writer(ByteSink& sink) : sink_(sink) {}

  // Flushes what is staged; the sink's error, if any.
  SinkResult result() {
    // Comes before the error test because the last staged bytes may be the ones the sink refuses.
    // The message is moved out below, so call result() once, at the end.
    flush();
    if (error_) return std::unexpected(std::move(*error_));
    return {};
  }

  // Small runs are staged on the stack so the sink sees few, larger writes.
  void raw(std::string_view bytes) {
    if (error_ || bytes.empty()) return;
    // With 250 bytes staged and a run of 10, only 6 bytes are free, so the 250 go out first and
    // the 10 start a new stage.
    if (bytes.size() > sizeof(stage_) - staged_) {
      flush();
      // A run of 256 bytes or more can never fit and goes straight to the sink. The flush just
      // before keeps the bytes in order.
      if (bytes.size() >= sizeof(stage_)) {
        pass(bytes);
        return;
      }
    }
    std::memcpy(stage_ + staged_, bytes.data(), bytes.size());
    staged_ += bytes.size();
  }

  // The name is written without escaping, so it must hold no quote, backslash or control
  // character. The first member gets no comma: "a":1 and then ,"b":2.
  void key(FieldState& state, std::string_view name) {
    raw(state.first ? "\"" : ",\"");
    state.first = false;
    raw(name);
    raw("\":");
  }

  template <class T>
  void member(FieldState& state, std::string_view name, const T& value) {
    key(state, name);
    // `this->` is required, since the parameter `value` hides the member functions of that name.
    this->value(value);
  }

  // The kit's number text, as the value-tree writer has it: shortest at the value's own
  // width, ".0" on whole values; non-finite values are null.
  void value(float v) {
    if (!std::isfinite(v)) return raw("null");
    // The append functions add to the end, so the previous number has to go first; clearing
    // usually keeps the storage for reuse.
    number_.clear();
    kit::append_f32_shortest(number_, v);
    raw(number_);
  }
  void value(double v) {
    if (!std::isfinite(v)) return raw("null");
    number_.clear();
    kit::append_f64_shortest(number_, v);
    raw(number_);
  }
  void value(bool v) { raw(v ? "true" : "false"); }
  void value(std::uint32_t v) { unsigned_value(v); }
  void value(std::uint64_t v) { unsigned_value(v); }
  void value(const std::string& v) { string_value(v); }
  void value(const ShapeId& id) {
    char buf[36];
    raw("\"");
    // Hex digits and hyphens need no escaping. The view covers `buf` without a terminator and is
    // used up before `buf` goes out of scope.
    raw(shape_id_text(id, buf));
    raw("\"");
  }
  void value(LineDash d) {
    switch (d) {
      case LineDash::Solid:
        raw("\"Solid\"");
        return;
      case LineDash::Dashed:
        raw("\"Dashed\"");
        return;
      case LineDash::Dotted:
        raw("\"Dotted\"");
        return;
    }
    // A value outside the enumerators is written as "Solid", the same fallback as line_dash_name,
    // so the member never lacks a value.
    raw("\"Solid\"");
  }
  // Only the low bit counts: 0 gives "Buy", 1 gives "Sell". The value-tree writer uses the same
  // test, and the two must stay alike.
  void value(Side s) { raw((static_cast<unsigned>(s) & 1u) == 0 ? "\"Buy\"" : "\"Sell\""); }
  void value(const ColorRgba& c) {
    raw("[");
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (i != 0) raw(",");
      value(c[i]);
    }
    raw("]");
  }
  // An empty colour is written as null, not left out; the reader takes null as no colour.
  void value(const std::optional<ColorRgba>& c) {
    if (c) {
      value(*c);
    } else {
      raw("null");
    }
  }
  template <class P>
  requires kIsStylePart<P>
  void value(const P& p) {
    // Each nested object gets its own comma state, so it does not disturb that of the object
    // around it.
    FieldState st;
    raw("{");
    visit_part_fields(p, [&](std::string_view key, const auto& m) { member(st, key, m); });
    raw("}");
  }
  template <class T>
  void value(const std::vector<T>& list) {
    sequence(list);
  }
  template <std::size_t N>
  void value(const std::array<WorldPoint, N>& points) {
    sequence(points);
  }

  // Copies stretches of plain characters whole and breaks only at one that needs an escape. For
  // a"b it writes a, then \", then b.
  void string_value(std::string_view s) {
    raw("\"");
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Unsigned, so that bytes from 0x80 up are not taken for control characters where char is
      // signed; UTF-8 text passes through unchanged.
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      raw(s.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"':
          raw("\\\"");
          break;
        case '\\':
          raw("\\\\");
          break;
        case '\b':
          raw("\\b");
          break;
        case '\t':
          raw("\\t");
          break;
        case '\n':
          raw("\\n");
          break;
        case '\f':
          raw("\\f");
          break;
        case '\r':
          raw("\\r");
          break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          raw(std::string_view(esc, 6));
        }
      }
    }
    raw(s.substr(run));
    raw("\"");
  }

 private:
  template <class U>
  void unsigned_value(U v) {
    // The largest 64-bit value has 20 digits, so 24 bytes always suffice and `ec` needs no test.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v);
    raw(std::string_view(buf, static_cast<std::size_t>(end - buf)));
  }

  template <class Seq>
  void sequence(const Seq& items) {
    raw("[");
    bool first = true;
    for (const auto& item : items) {
      if (!first) raw(",");
      first = false;
      value(item);
    }
    raw("]");
  }

  void flush() {
    if (staged_ == 0) return;
    const std::size_t n = staged_;
    // Reset before the write, so bytes the sink refuses are not offered again.
    staged_ = 0;
    pass(std::string_view(stage_, n));
  }

  void pass(std::string_view bytes) {
    // Needed although raw() tests too: raw() can flush and pass on a large run in one call, and
    // the flush may just have failed.
    if (error_) return;
    if (auto r = sink_.write(bytes); !r) error_ = std::move(r.error());
  }

  ByteSink& sink_;
  std::optional<std::string> error_;
  std::string number_;  // reused for each number text
  char stage_[256];
  std::size_t staged_ = 0;
};

void write_shape(Writer& w, const Shape& shape) {
  std::visit(
      [&](const auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        w.raw("{\"");
        w.raw(ShapeKindOf<K>::name);
        w.raw("\":{");
        FieldState st;
        visit_fields(kind, [&](std::string_view key, const auto& field) { w.member(st, key, field); });
        w.raw("}}");
      },
      shape);
}

}  // namespace

void serialize_shape_to_vec(const Shape& shape, std::string& out) {
  StringSink sink(out);
  Writer w(sink);
  // Up to 256 bytes may still be staged after this; result() below pushes them into `out`. Its
  // outcome is dropped because StringSink never fails.
  write_shape(w, shape);
  (void)w.result();
}

SinkResult serialize_shape(const Shape& shape, ByteSink& sink) {
  Writer w(sink);
  write_shape(w, shape);
  return w.result();
}

void write_world_point_json(const WorldPoint& point, std::string& out) {
  StringSink sink(out);
  Writer w(sink);
  w.value(point);
  (void)w.result();
}

}  // namespace korvane::drawing
