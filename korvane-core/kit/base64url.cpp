/*
 * Turns bytes into unpadded base64url text and back, with one alphabet string driving both
 * directions: the encoder indexes it, and the decoder looks symbols up in a reverse table built
 * from it at compile time. The text overloads only convert types around the byte versions, and a
 * decoding failure yields a message, never partial output.
 */
#include "korvane-core/kit/base64url.h"

#include <fmt/format.h>
#include <array>

namespace korvane::kit {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int8_t, 256> make_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  // Symbols outside the alphabet keep -1, and stopping at 64 leaves the string's closing NUL
  // invalid too.
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();
}  // namespace

std::string base64url_encode(std::span<const uint8_t> in) {
  std::string out;
  // Rounds 4n/3 up: 1 byte gives 2 symbols, 2 give 3, 3 give 4.
  out.reserve((in.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = in.size() - i;
  if (rest == 1) {
    const uint32_t v = uint32_t{in[i]} << 16;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (rest == 2) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  return base64url_encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<uint8_t>, std::string> base64url_decode(std::string_view text) {
  // A lone leftover symbol carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::unexpected(fmt::format("invalid length {}", text.size()));
  std::vector<uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int8_t v = kTable[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::unexpected(fmt::format("invalid symbol at offset {}", i));
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      // Keeps just the bits not yet written, so the check after the loop sees only leftovers: "QQ"
      // is 16 and 16, giving 1040, byte 65 and remainder 0, while "QR" leaves 1 and is refused.
      acc &= (1u << bits) - 1;
    }
  }
  // Unused low bits of the last symbol must be zero, so each text has one decoding.
  if (acc != 0) return std::unexpected(fmt::format("invalid last symbol at offset {}", text.size() - 1));
  return out;
}

std::expected<std::string, std::string> base64url_decode_text(std::string_view text) {
  auto b = base64url_decode(text);
  if (!b) return std::unexpected(b.error());
  return std::string(b->begin(), b->end());
}

}  // namespace korvane::kit
