#include "korvane-core/kit/json_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "korvane-core/kit/json_arena.h"
#include "korvane-core/kit/json_key_order.h"
#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::kit {

namespace {

// Up to this many members an out-of-order insert shifts the later ones up, keeping the
// object in key order; past it, shifting on every insert would make building quadratic.
constexpr size_t kShiftedInsertLimit = 256;

// The first member's key position while set() keeps an object's members in runs: line 0 is
// no position to every reader, and neither the parser (line 1 on) nor a built member ({0, 0})
// gives it.
constexpr JsonPos kRunsMark{0, 1};

bool key_before(const std::string& a, std::string_view b) { return json_key_less(a, b); }

// Index of key among the sorted keys [first, last), or `absent`.
size_t find_sorted(const std::string* ks, size_t first, size_t last, std::string_view key, size_t absent) {
  const std::string* p = std::lower_bound(ks + first, ks + last, key, key_before);
  return p != ks + last && json_key_equal(*p, key) ? static_cast<size_t>(p - ks) : absent;
}

// An object in runs holds its first bit_floor(n) members in key order, then the others in
// runs each in key order, one per binary digit of their count, largest first. Returns the
// index of key, or n.
size_t find_in_runs(const std::string* ks, size_t n, size_t sorted, std::string_view key) {
  if (size_t i = find_sorted(ks, 0, sorted, key, n); i != n) return i;
  const size_t rest = n - sorted;
  size_t first = sorted;
  for (size_t bit = std::bit_floor(rest); bit != 0; bit >>= 1) {
    if (!(rest & bit)) continue;
    if (size_t i = find_sorted(ks, first, first + bit, key, n); i != n) return i;
    first += bit;
  }
  return n;
}

// A member slot takes another's value with its key position (assignment keeps the slot's).
void move_into(JsonValue& slot, JsonValue&& from) noexcept {
  slot.~JsonValue();
  new (&slot) JsonValue(std::move(from));
}

// Merges the adjacent sorted runs [first, middle) and [middle, last) of an object's members.
void merge_member_runs(std::string* ks, JsonValue* cs, size_t first, size_t middle, size_t last) {
  std::vector<std::string> left_keys;
  std::vector<JsonValue> left;
  left_keys.reserve(middle - first);
  left.reserve(middle - first);
  for (size_t k = first; k < middle; ++k) {
    left_keys.push_back(std::move(ks[k]));
    left.emplace_back(std::move(cs[k]));
  }
  // What remains of the right run once the left one is used up is already in place.
  for (size_t l = 0, r = middle, w = first; l < left.size(); ++w) {
    if (r < last && ks[r] < left_keys[l]) {
      ks[w] = std::move(ks[r]);
      move_into(cs[w], std::move(cs[r++]));
    } else {
      ks[w] = std::move(left_keys[l]);
      move_into(cs[w], std::move(left[l++]));
    }
  }
}

}  // namespace

static_assert(sizeof(JsonValue) <= 64, "a node per value: keep it within a cache line");

const std::string JsonValue::kNoString;

std::string& JsonValue::scratch_string() {
  thread_local std::string scratch;
  scratch.clear();
  return scratch;
}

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

JsonValue::JsonValue(const JsonValue& o)
    : kind_(o.kind_),
      out_of_range_(o.out_of_range_),
      keys_in_order_(o.keys_in_order_),
      begin_(o.begin_),
      end_(o.end_),
      key_end_(o.key_end_) {
  if (kind_ == JsonKind::String) {
    new (&str_) std::string(o.str_);
    return;
  }
  u_ = o.u_;
  if (!has_block() || !o.block_) return;
  // Copies get blocks of their own: a copy outliving its document should not pin it.
  const bool obj = kind_ == JsonKind::Object;
  const uint32_t n = o.block_->size;
  block_ = new_block(n, obj, o.block_->has_text());
  JsonValue* to = block_children(block_);
  const JsonValue* from = block_children(o.block_);
  try {
    if (o.block_->has_text()) *block_source(block_, obj) = *block_source(o.block_, obj);
    for (uint32_t i = 0; i < n; ++i) {
      new (to + i) JsonValue(from[i]);
      if (obj) {
        try {
          new (block_keys(block_) + i) std::string(block_keys(o.block_)[i]);
        } catch (...) {
          to[i].~JsonValue();
          throw;
        }
      }
      // Counted as it goes, so a failure part-way frees exactly what was built.
      block_->size = i + 1;
    }
  } catch (...) {
    release_block(block_, obj);
    throw;
  }
}

JsonValue& JsonValue::operator=(const JsonValue& o) {
  if (this != &o) *this = JsonValue(o);
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& o) noexcept {
  if (this == &o) return *this;
  // o may live inside this value's own block (v = std::move(v.items()[0])): take it first,
  // then let the old block go.
  Block* old = has_block() ? block_ : nullptr;
  const bool old_object = kind_ == JsonKind::Object;
  out_of_range_ = o.out_of_range_;
  keys_in_order_ = o.keys_in_order_;
  begin_ = o.begin_;
  end_ = o.end_;
  if (o.kind_ == JsonKind::String) {
    if (kind_ == JsonKind::String) {
      str_ = std::move(o.str_);
    } else {
      kind_ = JsonKind::String;
      new (&str_) std::string(std::move(o.str_));
    }
  } else {
    if (kind_ == JsonKind::String) str_.~basic_string();
    kind_ = o.kind_;
    u_ = o.u_;
    if (o.has_block()) o.block_ = nullptr;
  }
  if (old) release_block(old, old_object);
  return *this;
}

JsonValue::Block* JsonValue::new_block(uint32_t capacity, bool object, bool text) {
  auto* b = static_cast<Block*>(::operator new(block_bytes(capacity, object, text)));
  b->chunk_bits = text ? 1 : 0;
  b->size = 0;
  b->capacity = capacity;
  if (text) new (block_source(b, object)) SourceText();
  return b;
}

void JsonValue::move_members(Block* from, Block* to, bool object) noexcept {
  const uint32_t n = from->size;
  JsonValue* cs = block_children(from);
  for (uint32_t i = 0; i < n; ++i) new (block_children(to) + i) JsonValue(std::move(cs[i]));
  if (object)
    for (uint32_t i = 0; i < n; ++i) new (block_keys(to) + i) std::string(std::move(block_keys(from)[i]));
  to->size = n;
}

JsonValue::Block* JsonValue::block_with_text(Block* b, bool object, std::string text) {
  if (!b->has_text()) {
    Block* nb = new_block(b->capacity, object, true);
    move_members(b, nb, object);
    release_block(b, object);
    b = nb;
  }
  block_source(b, object)->text = std::move(text);
  return b;
}

void JsonValue::keep_source_text(std::string text) {
  if (!has_block() || !block_) return;
  block_ = block_with_text(block_, kind_ == JsonKind::Object, std::move(text));
}

void JsonValue::write_source_texts() {
  // The mark lives with the text, so nodes stay as they were for the values (nearly all) that keep none.
  if (has_block() && block_ && block_->has_text()) block_source(block_, kind_ == JsonKind::Object)->written = true;
  for (JsonValue& c : items())
    if (c.has_block()) c.write_source_texts();
}

void JsonValue::drop_source_text() noexcept {
  if (!block_ || !block_->has_text()) return;
  // Its room stays with the block until the block goes.
  block_source(block_, kind_ == JsonKind::Object)->~SourceText();
  block_->chunk_bits &= ~uintptr_t{1};
}

void JsonValue::release_block(Block* b, bool object) noexcept {
  // Each block holds one count on its chunk. A tree gives its counts back one atomic step per
  // run of blocks from one chunk, not one per block; a chunk cannot go while a block in it is
  // still being taken apart, as that block's own count is given back after its children.
  struct Pending {
    JsonArenaChunk* chunk = nullptr;
    size_t count = 0;
  };
  const auto flush = [](Pending& p) {
    if (p.chunk) json_chunk_release(p.chunk, p.count);
    p = Pending{};
  };
  const auto release = [&flush](auto& self, Block* blk, bool obj, Pending& p) -> void {
    JsonValue* cs = block_children(blk);
    const uint32_t n = blk->size;
    // Bound by memory latency: the children's blocks lie elsewhere, so the next ones are
    // asked for while this one is taken apart.
    constexpr uint32_t kAhead = 2;
    const auto prefetch_child = [&](uint32_t i) {
      if (i < n && cs[i].has_block() && cs[i].block_) json_scan::prefetch(cs[i].block_);
    };
    for (uint32_t i = 0; i < kAhead; ++i) prefetch_child(i);
    for (uint32_t i = 0; i < n; ++i) {
      prefetch_child(i + kAhead);
      JsonValue& c = cs[i];
      if (c.kind_ == JsonKind::String)
        c.str_.~basic_string();
      else if (c.has_block() && c.block_)
        self(self, c.block_, c.kind_ == JsonKind::Object, p);
    }
    if (obj) {
      std::string* ks = block_keys(blk);
      for (uint32_t i = 0; i < n; ++i) ks[i].~basic_string();
    }
    if (blk->has_text()) [[unlikely]]
      block_source(blk, obj)->~SourceText();
    JsonArenaChunk* const chunk = blk->chunk();
    if (!chunk) {
      ::operator delete(blk);
      return;
    }
    if (p.chunk != chunk) {
      flush(p);
      p.chunk = chunk;
    }
    ++p.count;
  };
  Pending p;
  release(release, b, object, p);
  flush(p);
}

void JsonValue::grow(size_t capacity) {
  const bool obj = kind_ == JsonKind::Object;
  Block* nb = new_block(static_cast<uint32_t>(capacity), obj);
  if (block_) {
    move_members(block_, nb, obj);
    release_block(block_, obj);
  }
  block_ = nb;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind_ != JsonKind::Object || !block_) return nullptr;
  const std::string* ks = block_keys(block_);
  for (size_t i = block_->size; i-- > 0;)
    if (ks[i] == key) return &block_children(block_)[i];
  return nullptr;
}

void JsonValue::reserve(size_t n) {
  if (!has_block() || n <= (block_ ? block_->capacity : 0)) return;
  grow(n);
}

JsonValue& JsonValue::set(std::string_view key, JsonValue v) {
  if (kind_ != JsonKind::Object) *this = object();
  drop_source_text();
  size_t n = size();
  // Puts the members in key order in place, keeping the last of a repeated key.
  const auto sort_members = [&] {
    std::string* ks = block_keys(block_);
    JsonValue* cs = block_children(block_);
    const std::vector<uint32_t> order = json_member_order({ks, n});
    std::vector<std::string> keys;
    std::vector<JsonValue> values;
    keys.reserve(order.size());
    values.reserve(order.size());
    for (uint32_t i : order) {
      keys.push_back(std::move(ks[i]));
      values.emplace_back(std::move(cs[i]));
    }
    for (size_t k = 0; k < order.size(); ++k) {
      ks[k] = std::move(keys[k]);
      move_into(cs[k], std::move(values[k]));
    }
    for (size_t k = order.size(); k < n; ++k) {
      cs[k].~JsonValue();
      ks[k].~basic_string();
    }
    n = order.size();
    block_->size = static_cast<uint32_t>(n);
    keys_in_order_ = true;
  };
  const bool in_runs = !keys_in_order_ && n != 0 && children()[0].key_end_ == kRunsMark;
  // A parsed object out of order may hold the key more than once, anywhere.
  if (!keys_in_order_ && !in_runs) {
    if (n != 0) sort_members();
    keys_in_order_ = true;
  }
  std::string* ks = block_ ? block_keys(block_) : nullptr;
  size_t i = n;
  // Records put most of their keys in order: append without a search or a shift.
  if (!keys_in_order_ || (n != 0 && !key_before(ks[n - 1], key))) {
    i = keys_in_order_ ? find_sorted(ks, 0, n, key, n) : find_in_runs(ks, n, std::bit_floor(n), key);
    if (i != n) {
      JsonValue& slot = block_children(block_)[i];
      slot = std::move(v);
      return slot;
    }
    if (keys_in_order_ && n < kShiftedInsertLimit)
      i = static_cast<size_t>(std::lower_bound(ks, ks + n, key, key_before) - ks);
  }
  if (n == (block_ ? block_->capacity : 0)) grow(n == 0 ? 4 : n * 2);
  ks = block_keys(block_);
  JsonValue* cs = block_children(block_);
  if (i == n) {
    new (ks + n) std::string(key);
    new (cs + n) JsonValue(std::move(v));
    cs[n].key_end_ = JsonPos{};
    ++block_->size;
    if (!keys_in_order_ || n == 0 || key_before(ks[n - 1], key)) {
      if (keys_in_order_) return cs[n];
    } else {
      // Past the shifting limit: the members so far are sorted, so they already form runs.
      keys_in_order_ = false;
      cs[0].key_end_ = kRunsMark;
    }
    const size_t sorted = std::bit_floor(n);
    if (n + 1 == 2 * sorted) {
      // The runs hold as many members as the sorted part: sort all once. The sorted part
      // doubles each time, so building stays n log n in all.
      cs[0].key_end_ = JsonPos{};
      ++n;
      sort_members();
      return cs[find_sorted(ks, 0, n, key, n)];
    }
    // One more member carries through the trailing ones of the count in runs: each carry
    // merges the two equal runs at the end.
    size_t run = 1;
    for (size_t carry = n - sorted; carry & 1; carry >>= 1, run *= 2)
      merge_member_runs(ks, cs, n + 1 - 2 * run, n + 1 - run, n + 1);
    ++n;
    return cs[find_in_runs(ks, n, sorted, key)];
  }
  // Shift members up by one slot; each keeps its key position, as slots moved whole.
  new (ks + n) std::string(std::move(ks[n - 1]));
  new (cs + n) JsonValue(std::move(cs[n - 1]));
  for (size_t k = n - 1; k > i; --k) {
    ks[k] = std::move(ks[k - 1]);
    move_into(cs[k], std::move(cs[k - 1]));
  }
  ks[i] = std::string(key);
  move_into(cs[i], std::move(v));
  cs[i].key_end_ = JsonPos{};
  ++block_->size;
  return cs[i];
}

JsonValue& JsonValue::push(JsonValue v) {
  if (kind_ != JsonKind::Array) *this = array();
  drop_source_text();
  const size_t n = size();
  // Most built arrays are short (colours, points): one allocation for the first four.
  if (n == (block_ ? block_->capacity : 0)) grow(n == 0 ? 4 : n * 2);
  JsonValue* slot = new (block_children(block_) + n) JsonValue(std::move(v));
  ++block_->size;
  return *slot;
}

void JsonValue::append_member(std::string key, JsonValue v, JsonPos key_end) {
  if (kind_ != JsonKind::Object) *this = object();
  drop_source_text();
  const size_t n = size();
  if (n != 0 && !(block_keys(block_)[n - 1] < key)) keys_in_order_ = false;
  if (n == (block_ ? block_->capacity : 0)) grow(n == 0 ? 4 : n * 2);
  new (block_keys(block_) + n) std::string(std::move(key));
  JsonValue* slot = new (block_children(block_) + n) JsonValue(std::move(v));
  slot->key_end_ = key_end;
  ++block_->size;
}

JsonValue JsonValue::to_tree() && {
  bool ignored = false;
  return std::move(*this).to_tree(ignored);
}

JsonValue JsonValue::to_tree(bool& holds_out_of_range) && {
  // In place, so each node is moved once at most (only objects out of key order are rebuilt).
  auto convert = [](auto& self, JsonValue& v, bool& oor) -> void {
    v.begin_ = v.end_ = JsonPos{};
    v.key_end_ = JsonPos{};
    oor |= v.out_of_range_;
    if (!v.has_block() || !v.block_) return;
    JsonValue* cs = block_children(v.block_);
    const uint32_t n = v.block_->size;
    for (uint32_t i = 0; i < n; ++i) self(self, cs[i], oor);
    // Text written by our own writers is already in key order: keep it in place.
    if (v.kind_ == JsonKind::Array || v.keys_in_order_) return;
    // Sorted once rather than inserted key by key: a large object out of order would
    // shift its members on every insert.
    const std::vector<uint32_t> order = json_member_order({block_keys(v.block_), n});
    // The tree keeps one member of a repeated key: the others live on in the text.
    const bool keeps_text = v.block_->has_text() || order.size() != n;
    SourceText text;
    if (v.block_->has_text())
      text = std::move(*block_source(v.block_, true));
    else if (keeps_text)
      text.text = json_text_as_read(v);
    Block* nb = new_block(static_cast<uint32_t>(order.size()), true, keeps_text);
    if (keeps_text) *block_source(nb, true) = std::move(text);
    std::string* ks = block_keys(v.block_);
    for (uint32_t k = 0; k < order.size(); ++k) {
      new (block_keys(nb) + k) std::string(std::move(ks[order[k]]));
      new (block_children(nb) + k) JsonValue(std::move(cs[order[k]]));
      nb->size = k + 1;
    }
    release_block(v.block_, true);
    v.block_ = nb;
    v.keys_in_order_ = true;
  };
  holds_out_of_range = false;
  convert(convert, *this, holds_out_of_range);
  return std::move(*this);
}

std::vector<uint32_t> json_member_order(std::span<const std::string> keys) {
  std::vector<uint32_t> order(keys.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  size_t w = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && keys[order[i]] == keys[order[i + 1]]) continue;
    order[w++] = order[i];
  }
  order.resize(w);
  return order;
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
      return std::ranges::equal(a.items(), b.items());
    case JsonKind::Object: {
      if (std::ranges::equal(a.keys(), b.keys()) && std::ranges::equal(a.items(), b.items())) return true;
      // An object set() keeps in runs stands for its members in key order.
      const auto in_runs = [](const JsonValue& v) {
        return !v.keys_in_order_ && v.size() != 0 && v.children()[0].key_end_ == kRunsMark;
      };
      if (a.size() != b.size() || (!in_runs(a) && !in_runs(b))) return false;
      const auto order = [](const JsonValue& v) {
        return v.keys_in_order_ ? std::vector<uint32_t>() : json_member_order(v.keys());
      };
      const std::vector<uint32_t> oa = order(a), ob = order(b);
      const size_t members = oa.empty() ? a.size() : oa.size();
      if (members != (ob.empty() ? b.size() : ob.size())) return false;
      for (size_t k = 0; k < members; ++k) {
        const size_t i = oa.empty() ? k : oa[k], j = ob.empty() ? k : ob[k];
        if (a.keys()[i] != b.keys()[j] || !(a.items()[i] == b.items()[j])) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace korvane::kit
