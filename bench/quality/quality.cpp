// Quality figures of our converter at every supported rate pair and quality, beside the
// like-for-like settings of the peers, and the data for the plots of docs/quality.md.
//
//   zu_quality --out DIR [--threads N] [--pair IN:OUT]...
//
// Writes DIR/quality.csv (every pair), DIR/response_IN_OUT.csv and DIR/sweep_*.raw (the
// plotted pairs) and DIR/sweeps.csv, the index of the sweep files.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "measure.h"
#include "model.h"
#ifdef ZU_HAVE_PEERS
#include "peers/engines.h"
#endif

namespace {

using zubench::EngineSpec;

// Without --pair, main measures each ordered pair of two different rates from this list: 14 x 13 =
// 182 pairs.
constexpr int kRates[] = {192000, 176400, 96000, 88200, 64000, 48000, 44100,
                          32000,  24000,  22050, 16000, 12000, 11025, 8000};
// Each entry is input rate, then output rate. A pair gets plot files only when it is also among
// the measured pairs, so --pair narrows the plots as well.
constexpr int kPlotted[][2] = {{44100, 48000}, {48000, 44100}, {96000, 48000},
                               {48000, 8000},  {8000, 48000},  {22050, 48000}};
constexpr double kSweepSeconds = 4.0;
constexpr int kResponsePoints = 120;

// Our converter in both timings, the peers, and last the double model (measured only on
// the pairs it covers).
std::vector<EngineSpec> ours_and_peers() {
    std::vector<EngineSpec> e;
    for (int q = 0; q <= 2; ++q) e.push_back(zubench::ours_spec(q));
    for (int q = 0; q <= 2; ++q) e.push_back(zubench::ours_spec(q, true));
#ifdef ZU_HAVE_PEERS
    for (EngineSpec &p : zubench::like_for_like_peers()) e.push_back(std::move(p));
#endif
    return e;
}

// Searching back from position 0 can match only at the start of the name, so this is a prefix
// test. It relies on the names the model specs carry, such as "model q1 Q10".
bool is_model(const EngineSpec &e) { return e.name.rfind("model", 0) == 0; }

// The order matters: Result::engine is an index into this list, and the rows of quality.csv follow
// it within each pair.
std::vector<EngineSpec> table_engines() {
    std::vector<EngineSpec> e = ours_and_peers();
    for (int q = 0; q <= 2; ++q) e.push_back(zuquality::model_spec(q, false));
    for (int q = 0; q <= 2; ++q) e.push_back(zuquality::model_spec(q, true));
    return e;
}

// The models are left out here, so the plot loop in main needs no model_covers test.
std::vector<EngineSpec> plot_engines() {
    std::vector<EngineSpec> e = ours_and_peers();
#ifdef ZU_HAVE_PEERS
    e.push_back(zubench::soxr_spec("HQ"));  // the reference: a long linear-phase filter
#endif
    return e;
}

// Makes an engine name usable inside a file name: "a b/c" becomes "a_b_c". Two names that differ
// only in a space against a slash would share one file.
std::string slug(const std::string &name) {
    std::string s;
    for (char c : name) s += (c == ' ' || c == '/') ? '_' : c;
    return s;
}

bool write_file(const std::string &path, const void *data, std::size_t bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool write_text(const std::string &path, const std::string &text) {
    return write_file(path, text.data(), text.size());
}

// Runs the jobs in no fixed order, so no job may depend on another or write what another one
// touches. Returns only after all of them have ended.
void run_parallel(std::vector<std::function<void()>> &jobs, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread. A thread leaves its
            // loop when it draws an index past the end, so slow jobs do not hold up the others.
            for (std::size_t i; (i = next++) < jobs.size();) jobs[i]();
        });
    }
    for (std::thread &t : pool) t.join();
}

// Two decimals for levels and frequencies alike: -96.347 gives "-96.35".
std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    std::string out_dir;
    // hardware_concurrency() may return 0 when the count is unknown; with no threads, run_parallel
    // would run no job at all.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::pair<int, int>> pairs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, fails this length test and ends in the usage
        // message.
        if (a == "--out" && i + 1 < argc) {
            out_dir = argv[++i];
        } else if (a == "--threads" && i + 1 < argc) {
            // atoi gives 0 for text that is no number; the clamp to 1 also keeps a negative count
            // from turning into a huge unsigned one.
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--pair" && i + 1 < argc) {
            int in = 0, out = 0;
            if (std::sscanf(argv[++i], "%d:%d", &in, &out) != 2) return 2;
            pairs.emplace_back(in, out);
        } else {
            std::fprintf(stderr, "usage: zu_quality --out DIR [--threads N] [--pair IN:OUT]...\n");
            return 2;
        }
    }
    if (out_dir.empty()) {
        std::fprintf(stderr, "usage: zu_quality --out DIR [--threads N] [--pair IN:OUT]...\n");
        return 2;
    }
    if (pairs.empty()) {
        for (int in : kRates) {
            for (int out : kRates) {
                if (in != out) pairs.emplace_back(in, out);
            }
        }
    }
    // Built once and shared by const reference among the jobs on all threads.
    const zuquality::Spectrum spectrum(zuquality::kAnalysed);
    const std::vector<EngineSpec> engines = table_engines();
    const std::vector<EngineSpec> plotted = plot_engines();

    // Figures for every pair and engine.
    struct Result {
        // Index into engines; Plot::engine below indexes the separate list plotted.
        std::size_t engine;
        int in, out;
        zuquality::Figures f;
    };
    std::vector<Result> results;
    for (const auto &[in, out] : pairs) {
        for (std::size_t e = 0; e < engines.size(); ++e) {
            if (is_model(engines[e]) &&
                !zuquality::model_covers(in, out, zuquality::q10_model(engines[e]))) {
                continue;
            }
            results.push_back({e, in, out, {}});
        }
    }
    std::vector<std::function<void()>> jobs;
    // The jobs keep references to the elements, so results must not grow from here on: a
    // reallocation would leave them dangling. The same holds for plots below.
    for (Result &r : results) {
        jobs.emplace_back([&r, &engines, &spectrum] {
            r.f = zuquality::measure(engines[r.engine], r.in, r.out, spectrum);
        });
    }

    // Response curves and sweeps for the plotted pairs.
    struct Plot {
        std::size_t engine;
        int in, out;
        std::vector<zuquality::ResponsePoint> resp;
        std::vector<int16_t> sweep;
    };
    std::vector<Plot> plots;
    for (const auto &p : kPlotted) {
        if (std::find(pairs.begin(), pairs.end(), std::make_pair(p[0], p[1])) == pairs.end()) continue;
        for (std::size_t e = 0; e < plotted.size(); ++e) plots.push_back({e, p[0], p[1], {}, {}});
    }
    // Two jobs share one Plot but write different members, resp and sweep, so they need no lock.
    for (Plot &p : plots) {
        jobs.emplace_back([&p, &plotted, &spectrum] {
            p.resp = zuquality::response(plotted[p.engine], p.in, p.out, spectrum, kResponsePoints);
        });
        jobs.emplace_back([&p, &plotted] {
            p.sweep = zuquality::sweep(plotted[p.engine], p.in, p.out, kSweepSeconds);
        });
    }
    run_parallel(jobs, threads);

    std::string csv = "engine,in_rate,out_rate,thdn_db,pb_min_db,pb_max_db,rejection_db\n";
    int failed = 0;
    // Rows come out in the order the results were queued, pair by pair, whatever order the threads
    // finished in.
    for (const Result &r : results) {
        csv += engines[r.engine].name + "," + std::to_string(r.in) + "," + std::to_string(r.out);
        if (r.f.ok) {
            csv += "," + fmt(r.f.thdn_db) + "," + fmt(r.f.pb_min_db) + "," + fmt(r.f.pb_max_db) +
                   "," + fmt(r.f.rejection_db) + "\n";
        } else {
            // Four commas leave the four figure columns empty, so a failed row still has the seven
            // fields of the header.
            csv += ",,,,\n";
            ++failed;
        }
    }
    bool ok = write_text(out_dir + "/quality.csv", csv);

    std::string index = "engine,in_rate,out_rate,file\n";
    for (const auto &p : kPlotted) {
        std::string resp = "engine,freq_hz,level_db,spur_db\n";
        // Stays false for a plotted pair that was not measured; no response file is written for it
        // then.
        bool any = false;
        for (const Plot &pl : plots) {
            if (pl.in != p[0] || pl.out != p[1]) continue;
            any = true;
            const std::string &name = plotted[pl.engine].name;
            for (const auto &pt : pl.resp) {
                resp += name + "," + fmt(pt.freq_hz) + "," + fmt(pt.level_db) + "," + fmt(pt.spur_db) + "\n";
            }
            const std::string file = "sweep_" + std::to_string(pl.in) + "_" + std::to_string(pl.out) +
                                     "_" + slug(name) + ".raw";
            // The write stands before "&& ok" so that it is still tried after an earlier failure.
            // The samples go out headerless in the machine's byte order, and the index row
            // supplies the rates.
            ok = write_file(out_dir + "/" + file, pl.sweep.data(), pl.sweep.size() * sizeof(int16_t)) && ok;
            index += name + "," + std::to_string(pl.in) + "," + std::to_string(pl.out) + "," + file + "\n";
        }
        if (any) {
            ok = write_text(out_dir + "/response_" + std::to_string(p[0]) + "_" + std::to_string(p[1]) + ".csv",
                            resp) && ok;
        }
    }
    ok = write_text(out_dir + "/sweeps.csv", index) && ok;
    std::printf("%zu measurements, %d failed; results in %s\n", results.size(), failed, out_dir.c_str());
    if (!ok) std::fprintf(stderr, "cannot write into %s\n", out_dir.c_str());
    // The exit status tells only whether the files were written; failed measurements show in the
    // printed count and as empty rows. Bad arguments have returned 2 before this.
    return ok ? 0 : 1;
}
