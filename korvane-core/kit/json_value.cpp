#include "korvane-core/kit/json_value.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvane::kit {

JsonValue::JsonValue(float f) : JsonValue(static_cast<double>(f)) {}

JsonValue::JsonValue(double d) {
  if (std::isfinite(d)) {
    kind_ = JsonKind::Float;
    f_ = d;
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
  v.f_ = d;
  v.out_of_range_ = out_of_range;
  return v;
}

double JsonValue::as_f64() const {
  switch (kind_) {
    case JsonKind::UInt: return static_cast<double>(u_);
    case JsonKind::Int: return static_cast<double>(static_cast<int64_t>(u_));
    case JsonKind::Float: return f_;
    default: return 0.0;
  }
}

const JsonValue* JsonValue::find(std::string_view key) const {
  for (size_t i = keys_.size(); i-- > 0;)
    if (keys_[i] == key) return &children_[i];
  return nullptr;
}

JsonValue& JsonValue::set(std::string_view key, JsonValue v) {
  if (kind_ != JsonKind::Object) *this = object();
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                             [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
  const size_t i = static_cast<size_t>(it - keys_.begin());
  if (it != keys_.end() && *it == key) {
    children_[i] = std::move(v);
    return children_[i];
  }
  keys_.insert(it, std::string(key));
  if (!key_ends_.empty()) key_ends_.insert(key_ends_.begin() + static_cast<std::ptrdiff_t>(i), JsonPos{});
  return *children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(i), std::move(v));
}

JsonValue& JsonValue::push(JsonValue v) {
  if (kind_ != JsonKind::Array) *this = array();
  children_.push_back(std::move(v));
  return children_.back();
}

void JsonValue::append_member(std::string key, JsonValue v, JsonPos key_end) {
  if (key_ends_.size() < keys_.size()) key_ends_.resize(keys_.size());
  keys_.push_back(std::move(key));
  key_ends_.push_back(key_end);
  children_.push_back(std::move(v));
}

JsonValue JsonValue::to_tree() && {
  begin_ = end_ = JsonPos{};
  key_ends_.clear();
  if (kind_ == JsonKind::Array) {
    for (auto& c : children_) c = std::move(c).to_tree();
    return std::move(*this);
  }
  if (kind_ != JsonKind::Object) return std::move(*this);
  // Text written by our own writers is already in key order: keep it in place.
  bool ordered = true;
  for (size_t i = 1; i < keys_.size() && ordered; ++i) ordered = keys_[i - 1] < keys_[i];
  if (ordered) {
    for (auto& c : children_) c = std::move(c).to_tree();
    return std::move(*this);
  }
  JsonValue out = object();
  for (size_t i = 0; i < keys_.size(); ++i) out.set(keys_[i], std::move(children_[i]).to_tree());
  return out;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonKind::Null: return true;
    case JsonKind::Bool:
    case JsonKind::UInt:
    case JsonKind::Int: return a.u_ == b.u_;
    case JsonKind::Float: return std::bit_cast<uint64_t>(a.f_) == std::bit_cast<uint64_t>(b.f_) || a.f_ == b.f_;
    case JsonKind::String: return a.str_ == b.str_;
    case JsonKind::Array: return a.children_ == b.children_;
    case JsonKind::Object: return a.keys_ == b.keys_ && a.children_ == b.children_;
  }
  return false;
}

}  // namespace korvane::kit
