// Password text coding of 1 MiB; no baseline, the figure is reported as it is.
#include <benchmark/benchmark.h>

#include <string>

#include "support/Kodiranje.h"

namespace {

void CodeText1MiB(benchmark::State& state) {
  std::string text;
  text.reserve(1 << 20);
  for (std::size_t i = 0; text.size() < (1u << 20); ++i) {
    text += static_cast<char>(' ' + (i * 37) % 95);
  }
  for (auto _ : state) {
    std::string coded = eolvestra::CodeText(text, "geslo-2024q7v4k2");
    benchmark::DoNotOptimize(coded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(CodeText1MiB)->Name("CodeText/1MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
