// Serves the embedded web client through the program's own asset server: every file once per
// iteration (what a cold page load asks for, and more), then each file alone.

#include <benchmark/benchmark.h>

#include <string>

#include "config/embedded_assets.hpp"

namespace {

// A policy of the program's shape; its contents do not change the cost of serving.
constexpr const char* policy =
    "default-src 'self'; connect-src 'self' https://api.quorvane.com; img-src 'self' data: "
    "https://*.googleusercontent.com; media-src 'none'; object-src 'none'; script-src 'self'";
constexpr const char* shell_script_hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

const qv::runtime::AssetServer& server() {
    static const auto instance = qv::config::make_asset_server(policy, {shell_script_hash});
    return instance;
}

void serve_every_file(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& file : qv::config::embedded_table()) {
            auto response = server()(file.key);
            benchmark::DoNotOptimize(response.body.data());
            bytes += response.body.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["files"] = static_cast<double>(qv::config::embedded_table().size());
}

void serve_one_file(benchmark::State& state, std::string key) {
    for (auto _ : state) {
        auto response = server()(key);
        benchmark::DoNotOptimize(response.body.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("serve_every_file", serve_every_file)->Unit(benchmark::kMillisecond);
    for (const auto& file : qv::config::embedded_table()) {
        const std::string key(file.key);
        benchmark::RegisterBenchmark(("serve " + key).c_str(), serve_one_file, key)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
