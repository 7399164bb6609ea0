// The golden harness: every conformance vector's output and call trace, and every group of
// the speed digests, must match the recorded expectations on every architecture and
// build, with the vector kernels and with the plain ones alone.
//
//   zu_conformance [--manifest FILE] [--digests FILE] [gtest flags]
//                                     check (FILEs: the source tree's copies)
//   zu_conformance --features MASK ... let the kernels use only these vector features (see
//                                     src/simd/cpu.h; 0: the plain kernels everywhere)
//   zu_conformance --write FILE       regenerate the vectors' digests into FILE
//   zu_conformance --write-digests FILE   regenerate the speed digests into FILE
//   zu_conformance --list             name and describe every vector
//   zu_conformance --show NAME        every call of one vector and its digest
//   zu_conformance --print-digests [--per-stream]
//                                     print every speed digest (and one per stream, for
//                                     diffing two builds when a group differs)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "record.h"
#include "run.h"
#include "simd/cpu.h"
#include "vectors.h"

namespace zuconf {

RecordedFiles &recorded_files() {
    static RecordedFiles files;
    return files;
}

}  // namespace zuconf

namespace {

using zuconf::Vector;

int show(const char *name) {
    for (const Vector &v : zuconf::all_vectors()) {
        if (v.name != name) continue;
        std::printf("%s\n    %s\n", v.name.c_str(), zuconf::describe(v).c_str());
        const zuconf::Digest d = zuconf::run(v, stdout);
        std::printf("%s\n", zuconf::manifest_line(v.name, d).c_str());
        return 0;
    }
    std::fprintf(stderr, "no vector named %s\n", name);
    return 1;
}

int print_digests(bool per_stream) {
    std::vector<zuconf::Group> groups;
    for (const zuconf::GroupSpec &recipe : zuconf::digest_groups()) {
        groups.push_back(zuconf::compute(recipe, per_stream ? stdout : nullptr));
    }
    for (const zuconf::Group &g : groups) std::printf("%s\n", zuconf::digest_line(g).c_str());
    std::printf("%s\n", zuconf::digest_line(zuconf::total(groups)).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    zuconf::RecordedFiles &files = zuconf::recorded_files();
    std::string action, target;  // what to do instead of the tests, and on what
    bool per_stream = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (has_value && arg == "--features") {
            // Before any kernel runs, so that every choice of kernel sees the limit.
            zu::simd::limit_features(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)));
        } else if (has_value && arg == "--manifest") {
            files.manifest = argv[++i];
        } else if (has_value && arg == "--digests") {
            files.digests = argv[++i];
        } else if (has_value && (arg == "--write" || arg == "--write-digests" || arg == "--show")) {
            action = arg;
            target = argv[++i];
        } else if (arg == "--list" || arg == "--print-digests") {
            action = arg;
        } else if (arg == "--per-stream") {
            per_stream = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    if (action == "--write") return zuconf::write_manifest(target) ? 0 : 1;
    if (action == "--write-digests") return zuconf::write_digests(target) ? 0 : 1;
    if (action == "--show") return show(target.c_str());
    if (action == "--print-digests") return print_digests(per_stream);
    if (action == "--list") {
        for (const Vector &v : zuconf::all_vectors()) {
            std::printf("%s\n    %s\n", v.name.c_str(), zuconf::describe(v).c_str());
        }
        return 0;
    }
    argc = kept;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
