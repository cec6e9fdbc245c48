#pragma once
// Scriptable HTTP(S) server on 127.0.0.1 with an ephemeral port, for protocol tests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::testing {

class TestCa;

using NameValue = std::pair<std::string, std::string>;

struct RecordedRequest {
  std::string method;
  std::string path;                     // without the query
  std::string target;                   // path and query exactly as sent
  std::string query;                    // raw text after '?'
  std::vector<NameValue> query_params;  // decoded, in sent order
  std::vector<NameValue> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // ASCII case ignored
  std::optional<std::string> param(std::string_view name) const;   // first of that name
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<NameValue> headers;
  std::chrono::milliseconds delay{0};  // before answering
  // When set, the answer waits until it is ready: a reply held back until the test releases it
  // (a promise set, or destroyed when the test ends).
  std::shared_future<void> held_until;
  // Announce the whole body but send only this many bytes, then drop the connection.
  std::optional<std::size_t> cut_after;
  // Blanks sent after the first byte of `body`, made as they go out: a reply far larger than
  // the test holds (JSON stays valid with blanks after its first '[' or '{').
  std::size_t padding = 0;
  // A hostile answer, made as it goes out: the first byte of `body`, then blanks, then the rest
  // (valid JSON whenever it is read whole). `gzip_bomb`: gzip-encoded, a few hundred kilobytes
  // that decode to a gigabyte. `endless`: chunked, without end until the client hangs up (a
  // gigabyte at most). `trickle`: a blank every 100 ms (10 bytes a second) until the client
  // hangs up (two minutes at most). `gzip_file`: a gzip file without end, chunked: `body`
  // compressed, then `repeat` compressed again and again until the client hangs up (a gigabyte
  // sent at most), as the file's own bytes; a Content-Encoding of gzip among `headers` sends
  // the same bytes as an encoded body. `gzip_members`: a gzip file of whole members, chunked:
  // `body` as the first member, then `member(i)` for i = 0, 1, ... each as its own member,
  // made as they go out, until it gives nothing (or a gigabyte is sent, or the client hangs up).
  enum class Flood : std::uint8_t { none, gzip_bomb, endless, trickle, gzip_file, gzip_members };
  Flood flood = Flood::none;
  std::string repeat;                              // for `gzip_file`
  std::function<std::string(std::size_t)> member;  // for `gzip_members`

  static Reply json(std::string body, int status = 200) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static Reply flooding(Flood flood, std::string body = "[]") {
    Reply r = json(std::move(body));
    r.flood = flood;
    return r;
  }
  static Reply text(std::string body, int status = 200) {
    Reply r = json(std::move(body), status);
    r.content_type = "text/html; charset=utf-8";
    return r;
  }
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class TestHttpServer {
 public:
  TestHttpServer();                           // plain HTTP
  explicit TestHttpServer(const TestCa& ca);  // HTTPS with the CA's server certificate
  ~TestHttpServer();
  // Stops answering and waits for the requests being answered (the destructor does too).
  // Doubles call it first in their own destructor, so no handler runs on state already gone.
  void stop();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Exact path match (no query); later routes replace earlier ones for the same method+path.
  void route(std::string method, std::string path, Handler handler);
  void get(std::string path, Handler handler) { route("GET", std::move(path), std::move(handler)); }
  void get(std::string path, Reply fixed);
  // Answers requests no route takes (404 with an empty JSON object by default).
  void fallback(Handler handler);

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:{port}" or "https://127.0.0.1:{port}"

  std::vector<RecordedRequest> requests() const;
  std::size_t count(std::string_view path) const;
  void clear_log();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::testing
