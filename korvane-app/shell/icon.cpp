/*
 * Decodes an encoded image held in memory into RGBA pixels with their width and height, or returns
 * nothing when the input is empty, too large or unreadable.
 */
#include <stb_image.h>

#include "korvane-app/shell/shell.h"

namespace korvane::shell {

std::optional<IconData> decode_icon(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  // The final 4 forces four channels whatever the source holds, so 16x16 gives 1024 bytes.
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  IconData icon;
  icon.width = static_cast<std::uint32_t>(w);
  icon.height = static_cast<std::uint32_t>(h);
  icon.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return icon;
}

}  // namespace korvane::shell
