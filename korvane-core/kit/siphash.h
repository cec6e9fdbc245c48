#pragma once
// SipHash-1-3 (one compression round per block, three finalisation rounds), the
// 64-bit hash of caches, change detection and symbol colours. Keys default to zero.
// Integers are fed as little-endian bytes, floats as their IEEE bits, texts as their
// bytes followed by 0xFF, lengths as 8-byte counts.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace korvane::kit {

class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0);

  void write(const void* data, size_t len);
  void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  void write_u8(uint8_t v) { write(&v, 1); }
  void write_u32(uint32_t v);
  void write_u64(uint64_t v);
  void write_i32(int32_t v) { write_u32(static_cast<uint32_t>(v)); }
  void write_bool(bool v) { write_u8(v ? 1 : 0); }
  void write_f32(float v);   // raw bits
  void write_f64(double v);  // raw bits
  void write_len(uint64_t n) { write_u64(n); }
  void write_str(std::string_view s);  // bytes then 0xFF

  // Does not change the state: more input may follow.
  uint64_t finish() const;

 private:
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;  // pending bytes, little-endian
  size_t ntail_ = 0;
  uint64_t length_ = 0;
};

uint64_t siphash13(const void* data, size_t len, uint64_t k0 = 0, uint64_t k1 = 0);
inline uint64_t siphash13(std::string_view s) { return siphash13(s.data(), s.size()); }
// Hash of a text as a hashed value: its bytes followed by 0xFF.
uint64_t siphash13_str(std::string_view s);

}  // namespace korvane::kit
