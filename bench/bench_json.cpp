// The JSON reader + compact writer against RapidJSON, on six inputs: a
// tool-argument object ("mixed"), an array of numbers and an array of strings,
// at 1 KB and 100 KB. Each kernel case reads the text and writes it back in
// compact form:
//   tree     parse_strict, then write_compact of the value
//   compact  compact_strict: the compact text written as the text is read
//            (what the kernel keeps for a document nobody reads as a tree)
// RapidJSON parses into its Document (default flags) and writes it with its
// Writer; it keeps the keys in the order given, the kernel sorts them.
// After the runs a table gives MB/s of input and the ratios, measured in this
// one run.
//
//   cmake -S . -B build-release -DKERNEL_BENCH=ON && cmake --build build-release --target bench_json
//   build-release/bench_json    (7 repetitions, interleaved; any Google Benchmark flag)
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace {

// --- inputs --------------------------------------------------------------------

std::string fixed(double d, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
  return buf;
}

// Written the way Python's json.dumps writes (", " and ": ", keys in the order
// given, non-ASCII as \u escapes).
std::string mixed(std::size_t target) {
  std::mt19937_64 rng(7);
  std::string items;
  std::string head =
      R"({"query": "quarterly revenue by region", "filters": {"year": 2024, "regions": ["eu", "us"]}, "limit": 50, "items": [)";
  std::size_t n = 0;
  for (;;) {
    std::string item = "{\"id\": " + std::to_string(rng() % 1000000000) + ", \"name\": \"item-" + std::to_string(n) +
                       " caf\\u00e9\", \"score\": " + fixed(static_cast<double>(rng() % 100000) / 1000.0, 3) +
                       ", \"tags\": [";
    const unsigned tags = static_cast<unsigned>(rng() % 4);
    static const char* kTags[] = {"\"a\"", "\"b\\n\"", "\"c\\\"d\""};
    for (unsigned t = 0; t < tags; ++t) item += (t ? ", " : "") + std::string(kTags[t]);
    item += std::string("], \"ok\": ") + (rng() % 2 ? "true" : "false") + ", \"note\": null}";
    if (head.size() + items.size() + item.size() + 4 > target && n > 0) break;
    if (n++) items += ", ";
    items += item;
  }
  return head + items + "]}";
}

std::string numbers(std::size_t target) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string s = "[";
  for (std::size_t i = 0; s.size() < target - 24; ++i) {
    if (i) s += ", ";
    char buf[40];
    switch (i % 4) {
      case 0:
        s += std::to_string(static_cast<int64_t>(rng() % 2000000) - 1000000);
        break;
      case 1:
        std::snprintf(buf, sizeof buf, "%.17g", unit(rng));
        s += buf;
        break;
      case 2:
        std::snprintf(buf, sizeof buf, "%.6g", unit(rng) * 1e6);
        s += buf;
        break;
      default:
        std::snprintf(buf, sizeof buf, "%.15g", (unit(rng) - 0.5) * 1e-3);
        s += buf;
        break;
    }
  }
  return s + "]";
}

std::string strings(std::size_t target) {
  std::mt19937_64 rng(13);
  static const char* kWords[] = {"the", "report",         "shows",           "revenue",     "growth",
                                 "in",  "every",          "region",          "caf\xC3\xA9", "na\xC3\xAFve",
                                 "\\n", "\\\"quoted\\\"", "\\u00e9t\\u00e9", "\\t"};
  std::string s = "[";
  for (std::size_t i = 0; s.size() < target - 96; ++i) {
    if (i) s += ", ";
    s += '"';
    const unsigned words = 4 + static_cast<unsigned>(rng() % 12);
    for (unsigned w = 0; w < words; ++w) {
      if (w) s += ' ';
      // Plain words most of the time, an escape or a non-ASCII word now and then.
      const unsigned pick = static_cast<unsigned>(rng() % 40);
      s += kWords[pick < 32 ? pick % 8 : 8 + (pick - 32) % 6];
    }
    s += '"';
  }
  return s + "]";
}

struct Input {
  const char* name;
  std::string text;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = {
      {"mixed 1 KB", mixed(1024)},     {"numbers 1 KB", numbers(1024)},     {"strings 1 KB", strings(1024)},
      {"mixed 100 KB", mixed(102400)}, {"numbers 100 KB", numbers(102400)}, {"strings 100 KB", strings(102400)},
  };
  return all;
}

// --- the cases -----------------------------------------------------------------

void kernel_tree(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    auto parsed = kernel::JsonValue::parse_strict(*text);
    std::string out = parsed.value().write_compact();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void kernel_compact(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    auto out = kernel::JsonValue::compact_strict(*text);
    benchmark::DoNotOptimize(out.value().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void rapidjson_dom(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text->data(), text->size());
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buf.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// Collects MB/s by case and input for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const auto slash = name.find('/');
      const auto it = r.counters.find("bytes_per_second");
      if (slash == std::string::npos || it == r.counters.end()) continue;
      // Best of the repetitions: the machine is shared, the best is the least disturbed.
      double& best = mbps[name.substr(slash + 1)][name.substr(0, slash)];
      best = std::max(best, it->second.value / 1e6);
    }
  }
  std::map<std::string, std::map<std::string, double>> mbps;  // input -> case -> MB/s
};

}  // namespace

int main(int argc, char** argv) {
  const char* cases[] = {"kernel_tree", "kernel_compact", "rapidjson"};
  for (const Input& in : inputs()) {
    // Every text must be one the readers accept, and both kernel cases must
    // write the same text.
    auto tree = kernel::JsonValue::parse_strict(in.text);
    auto compact = kernel::JsonValue::compact_strict(in.text);
    if (!tree || !compact || tree.value().write_compact() != compact.value()) {
      std::fprintf(stderr, "bench_json: input %s refused or written differently\n", in.name);
      return 1;
    }
    benchmark::RegisterBenchmark((std::string("kernel_tree/") + in.name).c_str(), kernel_tree, &in.text);
    benchmark::RegisterBenchmark((std::string("kernel_compact/") + in.name).c_str(), kernel_compact, &in.text);
    benchmark::RegisterBenchmark((std::string("rapidjson/") + in.name).c_str(), rapidjson_dom, &in.text);
  }
  // Unless told otherwise: repetitions of every case in random interleaved
  // order, so that kernel and peer see the same machine.
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  static char reps[] = "--benchmark_repetitions=7";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char min_time[] = "--benchmark_min_time=0.1";
  if (!given) args.insert(args.begin() + 1, {reps, interleave, min_time});
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nMB/s of input (reader + compact writer), one run\n");
  std::printf("%-16s %10s %10s %10s %11s %14s\n", "input", "tree", "compact", "RapidJSON", "tree/Rapid",
              "compact/Rapid");
  for (const Input& in : inputs()) {
    auto& row = reporter.mbps[in.name];
    const double rapid = row["rapidjson"];
    std::printf("%-16s", in.name);
    for (const char* c : cases) std::printf(" %10.0f", row[c]);
    std::printf(" %10.2fx %13.2fx\n", rapid > 0 ? row["kernel_tree"] / rapid : 0.0,
                rapid > 0 ? row["kernel_compact"] / rapid : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
