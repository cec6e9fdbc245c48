// A list of plain values whose first N entries live in the list itself: a list that stays within
// N never allocates, so a short list built fresh costs no more than one kept from call to call.
// Longer lists move to the heap as a vector would. `Align` aligns the entries (inline and on the
// heap) for loops that store several at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace korvane::kit {

template <class T, std::size_t N, std::size_t Align = alignof(T)>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(N > 0);
  static_assert(Align >= alignof(T) && (Align & (Align - 1)) == 0);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = std::size_t;

  InlineList() : data_(store_.items) {}
  InlineList(std::initializer_list<T> items) : InlineList() { assign(items.begin(), items.size()); }
  InlineList(const InlineList& o) : InlineList() { assign(o.data_, o.size_); }
  InlineList(InlineList&& o) noexcept : InlineList() { take(o); }
  InlineList& operator=(const InlineList& o) {
    if (this != &o) assign(o.data_, o.size_);
    return *this;
  }
  InlineList& operator=(InlineList&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~InlineList() { release(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  bool on_heap() const { return data_ != store_.items; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  operator std::span<const T>() const { return {data_, size_}; }

  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > cap_) grow(n);
  }
  // New entries are value-initialised, as a vector's.
  void resize(std::size_t n) {
    const std::size_t old = size_;
    resize_for_overwrite(n);
    for (std::size_t i = old; i < n; ++i) new (data_ + i) T();
  }
  // New entries are left for the caller to write.
  void resize_for_overwrite(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void push_back(const T& v) {
    if (size_ == cap_) grow(std::max(cap_ * 2, size_ + 1));
    data_[size_++] = v;
  }

  friend bool operator==(const InlineList& a, const InlineList& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const InlineList& a, std::span<const T> b) { return std::ranges::equal(a, b); }

 private:
  void assign(const T* from, std::size_t n) {
    size_ = 0;  // nothing of the old entries to carry over
    resize_for_overwrite(n);
    if (n > 0) std::memcpy(static_cast<void*>(data_), from, n * sizeof(T));
  }
  static T* allocate(std::size_t n) {
    if constexpr (Align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{Align}));
    else
      return std::allocator<T>().allocate(n);
  }
  static void deallocate(T* p, std::size_t n) {
    if constexpr (Align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete (p, n * sizeof(T), std::align_val_t{Align});
    else
      std::allocator<T>().deallocate(p, n);
  }
  void grow(std::size_t n) {
    T* bigger = allocate(n);
    if (size_ > 0) std::memcpy(static_cast<void*>(bigger), data_, size_ * sizeof(T));
    release();
    data_ = bigger;
    cap_ = n;
  }
  void release() {
    if (on_heap()) deallocate(data_, cap_);
    data_ = store_.items;
    cap_ = N;
  }
  // Requires this list empty and inline.
  void take(InlineList& o) {
    if (o.on_heap()) {
      data_ = o.data_;
      cap_ = o.cap_;
      size_ = o.size_;
      o.data_ = o.store_.items;
      o.cap_ = N;
    } else {
      assign(o.data_, o.size_);
    }
    o.size_ = 0;
  }

  T* data_;
  std::size_t size_ = 0;
  std::size_t cap_ = N;
  // Left unwritten until used: a fresh list costs no stores for entries it never holds.
  union alignas(Align) Store {
    Store() {}
    T items[N];
  } store_;
};

}  // namespace korvane::kit
