// Conformance vectors: every vector's output and call trace must match the checked-in
// digests on every architecture.
//
//   zu_conformance [--manifest FILE] [gtest flags]   check (FILE: the source tree's copy)
//   zu_conformance --write FILE                      regenerate the digests into FILE
//   zu_conformance --list                            name and describe every vector
//   zu_conformance --show NAME                       every call of one vector and its digest
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "manifest.h"
#include "run.h"
#include "sha256.h"
#include "vectors.h"

namespace {

using zuconf::Digest;
using zuconf::Vector;

std::string g_manifest_path = ZU_CONFORMANCE_MANIFEST;

const zuconf::Manifest &manifest() {
    static const zuconf::Manifest m = zuconf::read_manifest(g_manifest_path);
    return m;
}

// Checks every vector whose name starts with prefix.
void check_vectors(const std::string &prefix) {
    const zuconf::Manifest &m = manifest();
    ASSERT_TRUE(m.error.empty()) << m.error;
    int checked = 0;
    for (const Vector &v : zuconf::all_vectors()) {
        if (v.name.compare(0, prefix.size(), prefix) != 0) continue;
        ++checked;
        const Digest d = zuconf::run(v);
        EXPECT_TRUE(d.guardIntact) << v.name << ": a call wrote past its output room\n  "
                                   << zuconf::describe(v);
        EXPECT_TRUE(d.bounded) << v.name << ": GetOutputData kept succeeding without input";
        const auto it = m.digests.find(v.name);
        if (it == m.digests.end()) {
            ADD_FAILURE() << v.name << ": not in " << g_manifest_path;
        } else if (!(it->second == d)) {
            ADD_FAILURE() << "digest differs for " << v.name << "\n  " << zuconf::describe(v)
                          << "\n  got      " << zuconf::manifest_line(v.name, d)
                          << "\n  expected " << zuconf::manifest_line(v.name, it->second);
        }
    }
    EXPECT_GT(checked, 0) << "no vector starts with " << prefix;
}

TEST(Conformance, RatePairsLinear) { check_vectors("rate/q0/"); }
TEST(Conformance, RatePairsCubic) { check_vectors("rate/q1/"); }
TEST(Conformance, RatePairsSmoothed) { check_vectors("rate/q2/"); }
TEST(Conformance, ChannelCounts) { check_vectors("chan/"); }
TEST(Conformance, ChannelSelection) { check_vectors("sel/"); }
TEST(Conformance, SampleWidths) { check_vectors("width/"); }
TEST(Conformance, Chunking) { check_vectors("chunk/"); }
TEST(Conformance, FlushAndReconfiguration) { check_vectors("ctl/"); }
TEST(Conformance, OutputRoom) { check_vectors("room/"); }

// A vector added without regenerating, or a stale line, shows here rather than passing.
TEST(Conformance, ManifestListsExactlyTheVectors) {
    const zuconf::Manifest &m = manifest();
    ASSERT_TRUE(m.error.empty()) << m.error;
    EXPECT_TRUE(m.duplicates.empty()) << "listed twice: " << m.duplicates.front();
    std::set<std::string> names;
    for (const Vector &v : zuconf::all_vectors()) {
        EXPECT_TRUE(names.insert(v.name).second) << "two vectors named " << v.name;
        EXPECT_EQ(m.digests.count(v.name), 1u) << v.name << " has no digest";
    }
    for (const auto &entry : m.digests) {
        EXPECT_EQ(names.count(entry.first), 1u) << entry.first << " is no longer a vector";
    }
}

// The digests are only as portable as the hash: standard test messages, including one
// that spans two blocks and one of a million bytes.
TEST(Sha256, KnownAnswers) {
    struct Case {
        std::string message;
        std::size_t repeat;
        const char *want;
    };
    const Case cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases) {
        zuconf::Sha256 h;
        for (std::size_t i = 0; i < c.repeat; ++i) h.update(c.message.data(), c.message.size());
        EXPECT_EQ(h.hex(), c.want) << '"' << c.message << "\" x " << c.repeat;
    }
}

// The generators make the same bytes everywhere; a few spot values pin them down.
TEST(Signals, IntegerSineAndGenerator) {
    EXPECT_EQ(zuconf::sine_q31(0), 0);
    EXPECT_EQ(zuconf::sine_q31(0x40000000u), INT32_MAX);
    EXPECT_EQ(zuconf::sine_q31(0xC0000000u), -INT32_MAX);
    // sin(pi / 6) = 0.5 within the approximation's 1e-4.
    const int32_t s30 = zuconf::sine_q31(0x15555555u);
    EXPECT_NEAR(s30, 1073741824, 230000);
    zuconf::Prng rng(42);
    const uint32_t first = rng.next();
    zuconf::Prng again(42);
    EXPECT_EQ(again.next(), first);
    const auto pcm = zuconf::make_pcm(zuconf::Signal::Square, 20, 2, 3, 1);
    ASSERT_EQ(pcm.size(), 120u);
    EXPECT_EQ(pcm[0], 0xFF);
    EXPECT_EQ(pcm[1], 0xFF);
    EXPECT_EQ(pcm[2], 0x7F);  // 0x7FFFFF, little-endian
}

}  // namespace

int main(int argc, char **argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--write") == 0 && has_value) {
            return zuconf::write_manifest(argv[i + 1]) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--manifest") == 0 && has_value) {
            g_manifest_path = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--show") == 0 && has_value) {
            for (const Vector &v : zuconf::all_vectors()) {
                if (v.name != argv[i + 1]) continue;
                std::printf("%s\n    %s\n", v.name.c_str(), zuconf::describe(v).c_str());
                const Digest d = zuconf::run(v, stdout);
                std::printf("%s\n", zuconf::manifest_line(v.name, d).c_str());
                return 0;
            }
            std::fprintf(stderr, "no vector named %s\n", argv[i + 1]);
            return 1;
        }
        if (std::strcmp(argv[i], "--list") == 0) {
            for (const Vector &v : zuconf::all_vectors()) {
                std::printf("%s\n    %s\n", v.name.c_str(), zuconf::describe(v).c_str());
            }
            return 0;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
