// zu_speed_digest: a digest of everything the library computes over a broad set of seeded
// streams and direct kernel calls, to prove that a speed change moved no output bit.
//
//   zu_speed_digest                  print one digest per group and the total
//   zu_speed_digest --check FILE     compare with a recorded run; exit 1 on any difference
//   zu_speed_digest --per-stream     print one digest per stream as well (for diffing two
//                                    builds when a group differs)
//   zu_speed_digest --features MASK  let the kernels use only these vector features (see
//                                    src/simd/cpu.h; 0: the plain kernels everywhere)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "digest_common.h"
#include "simd/cpu.h"

namespace {

std::map<std::string, std::string> read_recorded(const char *path, bool &ok) {
    std::map<std::string, std::string> recorded;
    std::FILE *f = std::fopen(path, "r");
    ok = f != nullptr;
    if (!ok) return recorded;
    char name[256], digest[64];
    long streams = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        if (std::sscanf(line, "%255s %63s %ld", name, digest, &streams) == 3) {
            recorded[name] = digest;
        }
    }
    std::fclose(f);
    return recorded;
}

}  // namespace

int main(int argc, char **argv) {
    const char *check = nullptr;
    bool per_stream = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
            check = argv[++i];
        } else if (std::strcmp(argv[i], "--per-stream") == 0) {
            per_stream = true;
        } else if (std::strcmp(argv[i], "--features") == 0 && i + 1 < argc) {
            zu::simd::limit_features(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)));
        } else {
            std::fprintf(stderr, "usage: %s [--check FILE] [--per-stream] [--features MASK]\n",
                         argv[0]);
            return 2;
        }
    }
    std::vector<zuspeed::Group> groups;
    zuspeed::digest_streams(groups, per_stream, stdout);
    zuspeed::digest_kernels(groups, per_stream, stdout);

    zuspeed::Hash total;
    long streams = 0;
    for (const auto &g : groups) {
        total.word(static_cast<int64_t>(g.hash.value()));
        streams += g.streams;
    }
    groups.push_back(zuspeed::Group{"total", total, streams});

    std::map<std::string, std::string> recorded;
    bool ok = true;
    if (check != nullptr) {
        recorded = read_recorded(check, ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read %s\n", check);
            return 2;
        }
    }
    int differing = 0;
    for (const auto &g : groups) {
        char digest[32];
        std::snprintf(digest, sizeof digest, "%016llx",
                      static_cast<unsigned long long>(g.hash.value()));
        const char *mark = "";
        if (check != nullptr) {
            const auto it = recorded.find(g.name);
            if (it == recorded.end() || it->second != digest) {
                mark = "   <-- differs";
                ++differing;
            }
        }
        if (check == nullptr || *mark != '\0' || g.name == "total") {
            std::printf("%s %s %ld%s\n", g.name.c_str(), digest, g.streams, mark);
        }
    }
    if (check != nullptr) {
        if (differing == 0) {
            std::printf("bit-exact: all %zu groups match\n", groups.size());
        } else {
            std::printf("NOT bit-exact: %d of %zu groups differ\n", differing, groups.size());
        }
    }
    return differing == 0 ? 0 : 1;
}
