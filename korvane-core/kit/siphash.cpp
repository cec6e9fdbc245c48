/*
 * Computes SipHash-1-3 over input that arrives in pieces of any size. `write` mixes full 8-byte
 * blocks into four state words and keeps up to seven left-over bytes for the next call, so the
 * result depends on the byte sequence and not on how it was split. `finish` pads and finalises a
 * copy of the state.
 */
#include "korvane-core/kit/siphash.h"

#include <bit>

namespace korvane::kit {
namespace {

// `b` must lie in 1..63, since a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;
  inline void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  inline void compress(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  // Copied because `p` may be unaligned.
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

SipHasher13::SipHasher13(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += len;
  State s{v0_, v1_, v2_, v3_};
  if (ntail_) {
    while (len && ntail_ < 8) {
      tail_ |= static_cast<uint64_t>(*p++) << (8 * ntail_++);
      --len;
    }
    if (ntail_ < 8) {
      // Nothing was compressed, so the stored state words are still current.
      return;
    }
    s.compress(tail_);
    tail_ = 0;
    ntail_ = 0;
  }
  while (len >= 8) {
    s.compress(load_le64(p));
    p += 8;
    len -= 8;
  }
  // `ntail_` is 0 here. With 3 bytes pending, a write of 10 uses 5 to fill the block and leaves 5
  // in the tail.
  while (len) {
    tail_ |= static_cast<uint64_t>(*p++) << (8 * ntail_++);
    --len;
  }
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

void SipHasher13::write_u32(uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  write(b, 4);
}
void SipHasher13::write_u64(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  write(b, 8);
}
void SipHasher13::write_f32(float v) { write_u32(std::bit_cast<uint32_t>(v)); }
void SipHasher13::write_f64(double v) { write_u64(std::bit_cast<uint64_t>(v)); }
void SipHasher13::write_str(std::string_view s) {
  write(s.data(), s.size());
  // 0xFF does not occur in UTF-8, so "ab" then "c" hashes unlike "a" then "bc".
  write_u8(0xFF);
}

uint64_t SipHasher13::finish() const {
  State s{v0_, v1_, v2_, v3_};
  // The tail fills at most the low 56 bits, leaving the top byte for the length modulo 256: "abc"
  // gives 0x0300000000636261.
  const uint64_t b = ((length_ & 0xFF) << 56) | tail_;
  s.compress(b);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t siphash13(const void* data, size_t len, uint64_t k0, uint64_t k1) {
  SipHasher13 h(k0, k1);
  h.write(data, len);
  return h.finish();
}

uint64_t siphash13_str(std::string_view s) {
  SipHasher13 h;
  h.write_str(s);
  return h.finish();
}

}  // namespace korvane::kit
