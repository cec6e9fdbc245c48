/*
 * Writes client messages as JSON by appending to one string, and maps channels to their wire names
 * and back through one table. Subscribe and unsubscribe share a writer, as they differ in the op
 * word alone. The subscription key and its hash are built so that equal streams meet in one table
 * entry.
 */
#include "korvane-core/feed/relay/broker_messages.h"

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/siphash.h"

#include <charconv>

namespace korvane::relay {

namespace {

using kit::append_json_string;

// Indexed by the value of BrokerChannel, so the order here must follow the enum.
constexpr std::string_view kChannelNames[] = {"trade", "candle", "quote", "depth"};

// The largest 64-bit value has 20 digits, so the buffer of 24 is enough. Taking a 64-bit argument
// also makes the one-byte protocol print as a number, not as a character.
void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// The op is written unescaped and so must be a plain literal; symbol and timeframe are escaped.
// Without a timeframe the member is left out rather than sent as null:
// {"op":"subscribe","ch":"trade","sym":"X"}.
template <class F>
void write_stream(std::string& out, std::string_view op, const F& f) {
  out += R"({"op":")";
  out += op;
  out += "\",";
  write_broker_channel(out, f.ch);
  out += R"(,"sym":)";
  append_json_string(out, f.sym);
  if (f.tf) {
    out += R"(,"tf":)";
    append_json_string(out, *f.tf);
  }
  out += '}';
}

}  // namespace

// The mask keeps the index within the four names.
std::string_view broker_channel_name(BrokerChannel ch) { return kChannelNames[static_cast<int>(ch) & 3]; }

std::expected<BrokerChannel, std::string> read_broker_channel(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (name == kChannelNames[i]) return static_cast<BrokerChannel>(i);
  return std::unexpected("unknown variant `" + std::string(name) +
                         "`, expected one of `trade`, `candle`, `quote`, `depth`");
}

void write_broker_channel(std::string& out, BrokerChannel ch) {
  out += R"("ch":")";
  out += broker_channel_name(ch);
  out += '"';
}

// A timeframe set on a key of another channel is dropped, otherwise it would make a second entry
// for the same stream.
BrokerSubscription BrokerSubscription::from_key(const BrokerStreamKey& key) {
  BrokerSubscription s{key.channel, key.symbol, std::nullopt};
  if (key.channel == BrokerChannel::Candle) s.timeframe = key.timeframe;
  return s;
}

std::size_t BrokerSubscriptionHash::operator()(const BrokerSubscription& s) const {
  kit::SipHasher13 h;
  h.write_u64(static_cast<std::uint64_t>(s.channel));
  h.write_str(s.symbol);
  // Marks presence first, so that no timeframe and an empty one feed the hash differently, as
  // equality tells them apart too.
  h.write_u64(s.timeframe ? 1 : 0);
  if (s.timeframe) h.write_str(*s.timeframe);
  return static_cast<std::size_t>(h.finish());
}

std::string serialize_client_frame(const ClientFrame& frame) {
  std::string out;
  out.reserve(128);
  std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, client_frame::Auth>) {
          out += R"({"op":"auth","token":)";
          append_json_string(out, f.token);
          out += R"(,"protocol":)";
          append_uint(out, f.protocol);
          if (f.client_label) {
            out += R"(,"client_label":)";
            append_json_string(out, *f.client_label);
          }
          out += '}';
        } else if constexpr (std::is_same_v<T, client_frame::Subscribe>) {
          write_stream(out, "subscribe", f);
        } else if constexpr (std::is_same_v<T, client_frame::Unsubscribe>) {
          write_stream(out, "unsubscribe", f);
        } else {
          // Ping is the alternative left for this branch; a type added to ClientFrame needs a
          // branch of its own above or it lands here.
          out += R"({"op":"ping")";
          if (f.nonce) {
            out += R"(,"nonce":)";
            append_uint(out, *f.nonce);
          }
          out += '}';
        }
      },
      frame);
  return out;
}

}  // namespace korvane::relay
