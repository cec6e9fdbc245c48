#pragma once
// Errors of the HTTP client, kept as values with their kind and status beside the text.
#include <string>
#include <string_view>

namespace korvane::net {

enum class HttpErrorKind { invalid_url, dns, connect, tls, timeout, body, status, cancelled, other };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::other;
  int status = 0;  // set for `status` errors only
  std::string text;

  const std::string& display() const { return text; }
};

// True when `text` names HTTP status `code` as a number of its own: digits that are part of a
// longer number ("1700000403000", "4290") or of a URL (ids, times, ports) do not count.
bool text_mentions_status(std::string_view text, int code);

}  // namespace korvane::net
