/*
 * Builds the relay's REST URLs and runs the GETs through one coroutine that adds the bearer token,
 * decodes the body to UTF-8 and parses it as JSON. A missing client, an unusable token, a
 * transport failure, a non-success status and a body that does not parse all come back as error
 * text in the result. The public calls build the URL first and then hand client and URL over to
 * that coroutine.
 */
#include "korvane-core/feed/relay/broker_rest.h"

#include "korvane-core/kit/http_status.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/utf8.h"

#include <fmt/format.h>

namespace korvane::relay {

namespace {

// The body as UTF-8 text by the charset the content type names; invalid sequences replaced.
std::string body_text(const net::HttpResponse& r) {
  // Stays in force when the header is missing or names no charset.
  std::string charset = "utf-8";
  if (auto ct = r.header("Content-Type")) {
    const std::string lower = kit::ascii_lower(*ct);
    if (auto pos = lower.find("charset="); pos != std::string::npos) {
      charset = lower.substr(pos + 8);
      // The value ends at a semicolon, space or tab, and a quoted one loses its quotes:
      // charset="UTF-8"; x=1 gives utf-8.
      charset = charset.substr(0, charset.find_first_of("; \t"));
      if (charset.size() >= 2 && charset.front() == '"') charset = charset.substr(1, charset.size() - 2);
    }
  }
  std::string out;
  out.reserve(r.body.size());
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii") {
    // Each byte is its own code point here, so 0xE9 becomes the two bytes C3 A9. The unsigned type
    // keeps bytes from 0x80 up from turning negative.
    for (unsigned char c : r.body) kit::append_utf8(out, c);
    return out;
  }
  if (kit::is_valid_utf8(r.body)) return r.body;
  // The loop has no step of its own: next_code_point moves i forward.
  for (std::size_t i = 0; i < r.body.size();) kit::append_utf8(out, kit::next_code_point(r.body, i));
  return out;
}

// Refuses control characters, tab included, and DEL; bytes from 0x80 up pass. With a signed char
// those would compare below 0x20 and be refused.
bool header_safe(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// The request as an error names it: a long query (a batch's whole symbol list) is cut short,
// since the error is shown to the user.
std::string url_in_message(std::string_view url) {
  constexpr std::size_t kQueryShown = 48;
  const std::size_t q = url.find('?');
  // Counts the bytes after the question mark: 48 are shown whole, while 49 are cut to 48 and an
  // ellipsis.
  if (q == std::string_view::npos || url.size() - q - 1 <= kQueryShown) return std::string(url);
  return std::string(url.substr(0, q + 1 + kQueryShown)) + "\u2026";
}

// The parameters are taken by value because the coroutine still uses them after it resumes, when
// the caller's own variables may be gone.
net::Task<BrokerJsonResult> get_json_impl(BrokerClient client, std::string url) {
  if (!client) co_return std::unexpected(std::string("broker REST: no relay client"));
  const std::string token = client->token_copy();
  // A CR or LF would let the token write headers of its own.
  if (!header_safe(token)) co_return std::unexpected(std::string("invalid HTTP header value for Authorization"));
  std::vector<net::HttpHeader> headers{{"Authorization", "Bearer " + token}};
  // The URL is copied, not moved, since the error texts below still name it.
  auto op = client->rest_client->get(url, std::move(headers));
  auto r = co_await std::move(op);
  if (!r) co_return std::unexpected(r.error().text);
  const std::string text = body_text(*r);
  if (r->is_success()) {
    auto v = kit::parse_json(text);
    if (!v)
      co_return std::unexpected(fmt::format("broker REST {} -> {}: body is not JSON: {}", url_in_message(url),
                                            kit::http_status_text(r->status), v.error().to_string()));
    co_return std::move(*v);
  }
  // At most 200 characters of the body are quoted, enough to show a server's message without its
  // whole page.
  co_return std::unexpected(fmt::format("broker REST {} -> {}: {}", url_in_message(url),
                                        kit::http_status_text(r->status), kit::take_chars(text, 200)));
}

std::string join_symbols(const std::vector<std::string>& symbols) {
  std::string joined;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i) joined += ',';
    joined += symbols[i];
  }
  return joined;
}

}  // namespace

// The list is joined with commas first and encoded as one value.
std::string broker_quote_batch_url(const std::string& rest_url, const std::vector<std::string>& symbols) {
  return rest_url + "/v1/quote_batch?symbols=" + kit::percent_encode(join_symbols(symbols));
}

std::string broker_statistics_url(const std::string& rest_url, const std::string& symbol) {
  return rest_url + "/v1/statistics?symbol=" + kit::percent_encode(symbol);
}

// The URL must be built before the client is moved away. A null client gives an empty URL, which
// is not used because get_json_impl returns its error first.
net::Task<BrokerJsonResult> broker_quote_batch(BrokerClient client, std::vector<std::string> symbols) {
  std::string url = client ? broker_quote_batch_url(client->rest_url, symbols) : std::string();
  return get_json_impl(std::move(client), std::move(url));
}

net::Task<BrokerJsonResult> broker_statistics(BrokerClient client, std::string symbol) {
  std::string url = client ? broker_statistics_url(client->rest_url, symbol) : std::string();
  return get_json_impl(std::move(client), std::move(url));
}

}  // namespace korvane::relay
