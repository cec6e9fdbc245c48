// Strict record reading and byte-stable writing of a ~1 MB record file, against a plain
// nlohmann parse and dump of the same text.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace kit = korvane::kit;

namespace {

struct Row {
  std::string id;
  std::string symbol;
  double price = 0;
  double qty = 0;
  int64_t time = 0;
  bool buy = false;
  std::optional<std::string> note;
};

// The type_identity argument carries no data; it only selects this overload for Row.
std::expected<Row, kit::JsonError> json_decode(std::type_identity<Row>, const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "Row", 7);
  Row row;
  row.id = r.field<std::string>("id");
  row.symbol = r.field<std::string>("symbol");
  row.price = r.field<double>("price");
  row.qty = r.field<double>("qty");
  row.time = r.field<int64_t>("time");
  row.buy = r.field<bool>("buy");
  row.note = r.optional_field<std::string>("note");
  // The field calls hand back plain values, so a missing or mistyped field shows up only here. The
  // row must not be used before finish() has reported success.
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

// Built on first use and then shared by the read, parse, write and dump benchmarks, so all four
// work from the same bytes.
const std::string& records_text() {
  static const std::string text = [] {
    kit::JsonValue rows = kit::JsonValue::array();
    // State of a xorshift generator. It must not be zero, as shifts and xors would then give zero
    // for ever; the fixed start makes the text the same in each run.
    uint64_t x = 88172645463325252ULL;
    for (int i = 0; rows.size() < 7000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      kit::JsonValue o = kit::JsonValue::object();
      // Adding i to a twelve-digit number keeps the last group at twelve digits, so each id is
      // unique and has the 36 characters of a UUID.
      kit::put_str(o, "id", "67e55044-10b1-426f-9247-" + std::to_string(100000000000 + i));
      kit::put_str(o, "symbol", i % 2 ? "BTCUSDT" : "ETHUSDT");
      // Prices run from 0.00 to 99999.99 in steps of a hundredth.
      kit::put_f64(o, "price", static_cast<double>(x % 10000000) / 100.0);
      kit::put_f64(o, "qty", static_cast<double>(x % 997) / 1000.0);
      kit::put_i64(o, "time", 1700000000000 + i);
      kit::put_bool(o, "buy", (x & 1) != 0);
      // Rows 0, 3, 6 and so on have no note, so reading meets the optional field both with and
      // without a value.
      kit::put_opt_str(o, "note", i % 3 ? std::optional<std::string>("partial fill") : std::nullopt);
      rows.push(std::move(o));
    }
    return kit::to_json_text(rows);
  }();
  return text;
}

void BM_KitStrictRead(benchmark::State& state) {
  const std::string& text = records_text();
  for (auto _ : state) {
    // Goes from text to typed rows, with the checks of json_decode, in one timed step.
    auto rows = kit::read_json_text<std::vector<Row>>(text);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = records_text();
  for (auto _ : state) {
    // Builds a generic document only: no Row is filled and no field is checked, unlike in
    // BM_KitStrictRead.
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_KitWrite(benchmark::State& state) {
  const std::string& text = records_text();
  // Parsed once before the loop, so only writing is timed.
  auto tree = kit::parse_json(text);
  std::string out;
  for (auto _ : state) {
    // write_json adds to the string it is given, so it is emptied first; the string lives outside
    // the loop and can reuse its memory.
    out.clear();
    kit::write_json(out, *tree);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  const std::string& text = records_text();
  auto j = nlohmann::json::parse(text);
  for (auto _ : state) {
    // dump() returns a new string each time, so its allocation is part of the figure, unlike in
    // BM_KitWrite.
    auto s = j.dump();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One object of 100,000 keys out of order (a hostile or careless peer), read into a tree.
void BM_KitWideObjectTree(benchmark::State& state) {
  static const std::string text = [] {
    std::string t = "{";
    uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 100000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // The key is the random number and the value its position, with a comma before each pair but
      // the first. This generator does not repeat a state within 100,000 steps, so the keys are
      // all different.
      t += (i ? ",\"" : "\"") + std::to_string(x) + "\":" + std::to_string(i);
    }
    return t + "}";
  }();
  for (auto _ : state) {
    auto v = kit::parse_json(text);
    // to_tree() consumes the parsed value, so each pass must parse again and the figure covers
    // both steps.
    auto tree = std::move(*v).to_tree();
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One object of 100,000 keys built by set() out of key order.
void BM_KitWideObjectSet(benchmark::State& state) {
  // Same start and same steps as in BM_KitWideObjectTree, so the same keys come in the same order;
  // making them is not timed.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 100000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      k.push_back(std::to_string(x));
    }
    return k;
  }();
  for (auto _ : state) {
    // Starts empty in each pass, so each set() adds a key and never overwrites one.
    kit::JsonValue v = kit::JsonValue::object();
    for (size_t i = 0; i < keys.size(); ++i) v.set(keys[i], i);
    benchmark::DoNotOptimize(v);
  }
  // Counts keys rather than bytes, as no text is involved.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

BENCHMARK(BM_KitStrictRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWideObjectTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWideObjectSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
