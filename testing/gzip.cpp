/*
 * Compresses a text in memory to one complete gzip stream.
 */
#include "testing/gzip.h"

#include <zlib.h>

namespace korvane::testing {

std::string gzip(std::string_view text) {
  z_stream zs{};
  // Adding 16 to the window bits selects the gzip wrapper instead of zlib's.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // The output buffer is sized for the worst case, so one call finishes.
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace korvane::testing
