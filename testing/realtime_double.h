#pragma once
// The backend's realtime service on 127.0.0.1 (wss, TLS from a test CA): answers channel joins
// and heartbeats, records them, and pushes row changes to the connections that joined the
// table for the row's user.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/wait.h"

namespace korvane::testing {

class TestCa;

struct RealtimeJoin {
  std::size_t connection = 0;  // 1 for the first connection accepted
  std::string topic;
  std::string ref;
  std::string access_token;
  std::string filter;
  std::string table;
};

class RealtimeDouble {
 public:
  explicit RealtimeDouble(const TestCa& ca);
  ~RealtimeDouble();
  RealtimeDouble(const RealtimeDouble&) = delete;
  RealtimeDouble& operator=(const RealtimeDouble&) = delete;

  // "https://127.0.0.1:{port}": the backend base URL the realtime URL is made from.
  std::string base_url() const;
  int port() const;

  // Joins carrying this token are answered with an error reply.
  void refuse_token(std::string token);
  // Every join is answered with an error reply while on.
  void refuse_joins(bool on);
  // Handshakes are answered with 403 while on.
  void refuse_connections(bool on);

  // A "postgres_changes" frame to every connection joined to the table whose filter names
  // `user_id`. `record` and `old_record` are JSON texts ("null" for none).
  void push_change(const std::string& table, const std::string& type, const std::string& user_id,
                   const std::string& record, const std::string& old_record = "null");
  // A close frame to every open connection.
  void close_all();

  std::vector<RealtimeJoin> joins() const;
  std::vector<std::string> heartbeats() const;  // refs, in order
  std::vector<std::string> targets() const;     // request targets of the upgrades
  std::size_t connections() const;
  std::size_t open_connections() const;
  // The row-change frames queued so far for a connection (its index, 1 for the first).
  std::vector<std::string> changes_pushed(std::size_t connection) const;

  // Polls until `pred` holds or the time is up; true when it held.
  bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = kHangBound) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::testing
