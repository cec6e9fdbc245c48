#pragma once
// The evaluated arguments of one built-in call.

#include <cstddef>
#include <initializer_list>
#include <new>
#include <utility>

#include "korvane-script/src/eval/value.h"

namespace korvane::script {

// A list of values kept inline up to the largest argument count of any built-in. A
// streaming tick builds one list per call expression and bar; a heap list each time was a
// large share of the tick. A longer list (a call with too many arguments, which the arity
// check then refuses) moves to the heap.
class Args {
 public:
  static constexpr std::size_t kInline = 6;

  Args() noexcept = default;
  Args(std::initializer_list<Value> values) {
    reserve(values.size());
    for (const Value& v : values) push_back(v);
  }
  Args(std::size_t count, const Value& value) {
    reserve(count);
    for (std::size_t i = 0; i < count; ++i) push_back(value);
  }
  Args(const Args& o) {
    reserve(o.size_);
    for (const Value& v : o) push_back(v);
  }
  Args(Args&& o) noexcept { take(std::move(o)); }
  Args& operator=(const Args& o) {
    if (this != &o) {
      Args copy(o);
      release();
      take(std::move(copy));
    }
    return *this;
  }
  Args& operator=(Args&& o) noexcept {
    if (this != &o) {
      release();
      take(std::move(o));
    }
    return *this;
  }
  ~Args() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Value& operator[](std::size_t i) { return data_[i]; }
  const Value& operator[](std::size_t i) const { return data_[i]; }
  Value* begin() { return data_; }
  Value* end() { return data_ + size_; }
  const Value* begin() const { return data_; }
  const Value* end() const { return data_ + size_; }

  void reserve(std::size_t n) {
    if (n <= cap_) return;
    Value* heap = static_cast<Value*>(::operator new(n * sizeof(Value)));
    for (std::size_t i = 0; i < size_; ++i) {
      new (heap + i) Value(std::move(data_[i]));
      data_[i].~Value();
    }
    if (!is_inline()) ::operator delete(data_);
    data_ = heap;
    cap_ = n;
  }
  void push_back(Value&& v) {
    if (size_ == cap_) reserve(cap_ * 2);
    new (data_ + size_) Value(std::move(v));
    ++size_;
  }
  void push_back(const Value& v) { push_back(Value(v)); }
  Value& emplace_back() {
    push_back(Value());
    return data_[size_ - 1];
  }
  void clear() noexcept {
    for (std::size_t i = 0; i < size_; ++i) data_[i].~Value();
    size_ = 0;
  }

 private:
  bool is_inline() const { return data_ == inline_values(); }
  Value* inline_values() { return std::launder(reinterpret_cast<Value*>(storage_)); }
  const Value* inline_values() const { return std::launder(reinterpret_cast<const Value*>(storage_)); }

  void release() noexcept {
    clear();
    if (!is_inline()) ::operator delete(data_);
    data_ = inline_values();
    cap_ = kInline;
  }
  // `this` is empty and inline when this runs.
  void take(Args&& o) noexcept {
    if (o.is_inline()) {
      for (std::size_t i = 0; i < o.size_; ++i) new (data_ + i) Value(std::move(o.data_[i]));
      size_ = o.size_;
      o.clear();
      return;
    }
    data_ = o.data_;
    size_ = o.size_;
    cap_ = o.cap_;
    o.data_ = o.inline_values();
    o.size_ = 0;
    o.cap_ = kInline;
  }

  alignas(Value) unsigned char storage_[kInline * sizeof(Value)];
  Value* data_ = inline_values();
  std::size_t size_ = 0;
  std::size_t cap_ = kInline;
};

}  // namespace korvane::script
