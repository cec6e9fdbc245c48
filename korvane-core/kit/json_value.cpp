#include "korvane-core/kit/json_value.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "korvane-core/kit/json_scan.h"

namespace korvane::kit {

JsonValue::JsonValue(float f) : JsonValue(static_cast<double>(f)) {}

JsonValue::JsonValue(double d) {
  if (std::isfinite(d)) {
    kind_ = JsonKind::Float;
    u_ = std::bit_cast<uint64_t>(d);
  }
}

JsonValue JsonValue::array() {
  JsonValue v;
  v.kind_ = JsonKind::Array;
  return v;
}

JsonValue JsonValue::object() {
  JsonValue v;
  v.kind_ = JsonKind::Object;
  return v;
}

JsonValue JsonValue::from_u64(uint64_t x) {
  JsonValue v;
  v.kind_ = JsonKind::UInt;
  v.u_ = x;
  return v;
}

JsonValue JsonValue::from_i64(int64_t x) {
  if (x >= 0) return from_u64(static_cast<uint64_t>(x));
  JsonValue v;
  v.kind_ = JsonKind::Int;
  v.u_ = static_cast<uint64_t>(x);
  return v;
}

JsonValue JsonValue::from_parsed_float(double d, bool out_of_range) {
  JsonValue v;
  v.kind_ = JsonKind::Float;
  v.u_ = std::bit_cast<uint64_t>(d);
  v.out_of_range_ = out_of_range;
  return v;
}

double JsonValue::as_f64() const {
  switch (kind_) {
    case JsonKind::UInt:
      return static_cast<double>(u_);
    case JsonKind::Int:
      return static_cast<double>(static_cast<int64_t>(u_));
    case JsonKind::Float:
      return std::bit_cast<double>(u_);
    default:
      return 0.0;
  }
}

const JsonValue* JsonValue::find(std::string_view key) const {
  for (size_t i = keys_.size(); i-- > 0;)
    if (keys_[i] == key) return &children_[i];
  return nullptr;
}

void JsonValue::reserve(size_t n) {
  children_.reserve(n);
  if (kind_ == JsonKind::Object) keys_.reserve(n);
}

JsonValue& JsonValue::set(std::string_view key, JsonValue v) {
  if (kind_ != JsonKind::Object) *this = object();
  // Records put most of their keys in order: append without a search or a shift.
  if (keys_.empty() || std::string_view(keys_.back()) < key) {
    if (keys_.size() == keys_.capacity()) reserve(keys_.empty() ? 4 : keys_.size() * 2);
    keys_.emplace_back(key);
    v.key_end_.pos = JsonPos{};
    return children_.emplace_back(std::move(v));
  }
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                             [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
  const size_t i = static_cast<size_t>(it - keys_.begin());
  if (it != keys_.end() && *it == key) {
    children_[i] = std::move(v);
    return children_[i];
  }
  keys_.insert(it, std::string(key));
  // Shifting members assigns into the slots, which keep their key positions: carry them along.
  std::vector<JsonPos> shifted;
  shifted.reserve(children_.size() - i);
  for (size_t k = i; k < children_.size(); ++k) shifted.push_back(children_[k].key_end_.pos);
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(i), std::move(v));
  children_[i].key_end_.pos = JsonPos{};
  for (size_t k = 0; k < shifted.size(); ++k) children_[i + 1 + k].key_end_.pos = shifted[k];
  return children_[i];
}

JsonValue& JsonValue::push(JsonValue v) {
  if (kind_ != JsonKind::Array) *this = array();
  // Most built arrays are short (colours, points): one allocation for the first four.
  if (children_.size() == children_.capacity()) children_.reserve(children_.empty() ? 4 : children_.size() * 2);
  children_.push_back(std::move(v));
  return children_.back();
}

void JsonValue::append_member(std::string key, JsonValue v, JsonPos key_end) {
  if (!keys_.empty() && !(keys_.back() < key)) keys_in_order_ = false;
  keys_.push_back(std::move(key));
  v.key_end_.pos = key_end;
  children_.push_back(std::move(v));
}

JsonValue JsonValue::to_tree() && {
  // In place, so each node is moved once at most (only objects out of key order are rebuilt).
  // Children sit in blocks of their own: the walk asks for a later sibling's while it works.
  auto children = [](auto& self, std::vector<JsonValue>& cs) {
    constexpr size_t ahead = 4;
    auto want = [&](size_t i) {
      if (i < cs.size() && !cs[i].children_.empty()) json_scan::prefetch(cs[i].children_.data());
    };
    for (size_t i = 0; i < ahead; ++i) want(i);
    for (size_t i = 0; i < cs.size(); ++i) {
      want(i + ahead);
      self(self, cs[i]);
    }
  };
  auto convert = [&children](auto& self, JsonValue& v) -> void {
    v.begin_ = v.end_ = JsonPos{};
    v.key_end_.pos = JsonPos{};
    if (v.kind_ != JsonKind::Array && v.kind_ != JsonKind::Object) return;
    children(self, v.children_);
    // Text written by our own writers is already in key order: keep it in place.
    if (v.kind_ == JsonKind::Array || v.keys_in_order_) return;
    JsonValue out = object();
    out.reserve(v.keys_.size());
    for (size_t i = 0; i < v.keys_.size(); ++i) out.set(v.keys_[i], std::move(v.children_[i]));
    v = std::move(out);
  };
  convert(convert, *this);
  return std::move(*this);
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonKind::Null:
      return true;
    case JsonKind::Bool:
    case JsonKind::UInt:
    case JsonKind::Int:
      return a.u_ == b.u_;
    case JsonKind::Float:
      return a.u_ == b.u_ || std::bit_cast<double>(a.u_) == std::bit_cast<double>(b.u_);
    case JsonKind::String:
      return a.str_ == b.str_;
    case JsonKind::Array:
      return a.children_ == b.children_;
    case JsonKind::Object:
      return a.keys_ == b.keys_ && a.children_ == b.children_;
  }
  return false;
}

}  // namespace korvane::kit
