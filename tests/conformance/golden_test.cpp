// The golden checks: conformance vectors against manifest.txt, speed-digest groups against
// digests.txt, and the pieces both rest on (the hash, the generators, the files themselves).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "record.h"
#include "run.h"
#include "sha256.h"
#include "signals/signals.h"
#include "vectors.h"

namespace {

using zuconf::Digest;
using zuconf::Vector;

// compare() clamps the length to what s holds, so a name shorter than the prefix simply differs.
bool starts_with(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Read on the first call and kept for the whole run. main() sets the path before it starts the
// tests; a path changed after the first call would have no effect.
const zuconf::Recorded<Digest> &manifest() {
    static const auto m = zuconf::read_manifest(zuconf::recorded_files().manifest);
    return m;
}

const zuconf::Recorded<zuconf::GroupDigest> &digests() {
    static const auto d = zuconf::read_digests(zuconf::recorded_files().digests);
    return d;
}

// Checks every vector whose name starts with prefix.
void check_vectors(const std::string &prefix) {
    const auto &m = manifest();
    // A failed ASSERT returns from this helper, which is why it must return void. An unreadable
    // record thus gives one failure instead of one for each vector.
    ASSERT_TRUE(m.error.empty()) << m.error;
    int checked = 0;
    for (const Vector &v : zuconf::all_vectors()) {
        if (!starts_with(v.name, prefix)) continue;
        ++checked;
        const Digest d = zuconf::run(v);
        // These two conditions are judged apart from the digest, so they fail even where the
        // recorded digest matches. EXPECT lets the loop go on to the remaining vectors.
        EXPECT_TRUE(d.guardIntact) << v.name << ": a call wrote past its output room\n  "
                                   << zuconf::describe(v);
        EXPECT_TRUE(d.bounded) << v.name << ": GetOutputData kept succeeding without input";
        const auto it = m.entries.find(v.name);
        if (it == m.entries.end()) {
            ADD_FAILURE() << v.name << ": not in " << zuconf::recorded_files().manifest;
        } else if (!(it->second == d)) {
            ADD_FAILURE() << "digest differs for " << v.name << "\n  " << zuconf::describe(v)
                          << "\n  got      " << zuconf::manifest_line(v.name, d)
                          << "\n  expected " << zuconf::manifest_line(v.name, it->second);
        }
    }
    // Without this count, a mistyped prefix or a renamed family would match nothing and pass.
    EXPECT_GT(checked, 0) << "no vector starts with " << prefix;
}

// Checks every speed-digest group whose name starts with prefix.
void check_groups(const std::string &prefix) {
    const auto &r = digests();
    ASSERT_TRUE(r.error.empty()) << r.error;
    int checked = 0;
    for (const zuconf::GroupSpec &recipe : zuconf::digest_groups()) {
        if (!starts_with(recipe.name, prefix)) continue;
        ++checked;
        // No per-case file is passed, so a check prints no line per stream; the failure text names
        // the options that do.
        const zuconf::Group g = zuconf::compute(recipe);
        const auto it = r.entries.find(g.name);
        if (it == r.entries.end()) {
            // The hash is compared as text, so the record must hold the exact form hex() gives:
            // sixteen lower-case digits with leading zeros. The case count must agree as well.
            ADD_FAILURE() << g.name << ": not in " << zuconf::recorded_files().digests;
        } else if (it->second.hash != g.hash.hex() || it->second.cases != g.cases) {
            ADD_FAILURE() << "digest differs for " << g.name << " (zu_conformance"
                          << " --print-digests --per-stream shows every stream's)"
                          << "\n  got      " << zuconf::digest_line(g) << "\n  expected "
                          << g.name << " " << it->second.hash << " " << it->second.cases;
        }
    }
    EXPECT_GT(checked, 0) << "no group starts with " << prefix;
}

// The trailing slash keeps families apart: "hq/" matches neither "hq-format/" nor "hq-dither/". A
// new family needs its own line here, because the manifest listing test only compares names and
// never runs a vector.
TEST(Conformance, RatePairsLinear) { check_vectors("rate/q0/"); }
TEST(Conformance, RatePairsCubic) { check_vectors("rate/q1/"); }
TEST(Conformance, RatePairsSmoothed) { check_vectors("rate/q2/"); }
TEST(Conformance, ChannelCounts) { check_vectors("chan/"); }
TEST(Conformance, ChannelSelection) { check_vectors("sel/"); }
TEST(Conformance, SampleWidths) { check_vectors("width/"); }
TEST(Conformance, Chunking) { check_vectors("chunk/"); }
TEST(Conformance, FlushAndReconfiguration) { check_vectors("ctl/"); }
TEST(Conformance, OutputRoom) { check_vectors("room/"); }
TEST(Conformance, SampleFormats) { check_vectors("format/"); }
TEST(Conformance, Dither) { check_vectors("dither/"); }
TEST(Conformance, HighQuality) { check_vectors("hq/"); }
TEST(Conformance, HighQualityFormats) { check_vectors("hq-format/"); }
TEST(Conformance, HighQualityDither) { check_vectors("hq-dither/"); }
TEST(Conformance, VeryHighQuality) { check_vectors("vhq/"); }

// Stream groups are named by quality and input rate, so each of these three prefixes covers
// fourteen groups, one per entry of kRates.
TEST(Digests, RateStreamsLinear) { check_groups("streams/q0/"); }
TEST(Digests, RateStreamsCubic) { check_groups("streams/q1/"); }
TEST(Digests, RateStreamsSmoothed) { check_groups("streams/q2/"); }
TEST(Digests, StreamsWithEvents) { check_groups("events/"); }
TEST(Digests, Kernels) { check_groups("kernels/"); }

// A vector added without regenerating, or a stale line, shows here rather than passing.
TEST(Conformance, ManifestListsExactlyTheVectors) {
    const auto &m = manifest();
    ASSERT_TRUE(m.error.empty()) << m.error;
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(m.duplicates.empty()) << "listed twice: " << m.duplicates.front();
    std::set<std::string> names;
    for (const Vector &v : zuconf::all_vectors()) {
        EXPECT_TRUE(names.insert(v.name).second) << "two vectors named " << v.name;
        EXPECT_EQ(m.entries.count(v.name), 1u) << v.name << " has no digest";
    }
    // The opposite direction: a recorded name that no vector carries any more.
    for (const auto &entry : m.entries) {
        EXPECT_EQ(names.count(entry.first), 1u) << entry.first << " is no longer a vector";
    }
}

// The same for the groups; and the recorded total is the digest over the recorded groups,
// so that checking every group checks the total as well.
TEST(Digests, RecordListsExactlyTheGroups) {
    const auto &r = digests();
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.duplicates.empty()) << "listed twice: " << r.duplicates.front();
    // Seeded with "total", which is in the record but is no group of its own. The stale-entry
    // check below then accepts it, and a real group of that name would be reported as a duplicate.
    std::set<std::string> names{"total"};
    std::vector<zuconf::Group> recorded;
    for (const zuconf::GroupSpec &recipe : zuconf::digest_groups()) {
        EXPECT_TRUE(names.insert(recipe.name).second) << "two groups named " << recipe.name;
        const auto it = r.entries.find(recipe.name);
        if (it == r.entries.end()) {
            ADD_FAILURE() << recipe.name << " has no digest";
            // The missing group is left out of recorded, so the total below is then computed
            // without it.
            continue;
        }
        // Turns the recorded hexadecimal text back into the 64-bit value that total() folds in; no
        // group is recomputed here.
        const uint64_t value = std::strtoull(it->second.hash.c_str(), nullptr, 16);
        recorded.push_back({recipe.name, zuconf::Hash(value), it->second.cases});
    }
    // Runs after the loop above because names must be complete first.
    for (const auto &entry : r.entries) {
        EXPECT_EQ(names.count(entry.first), 1u) << entry.first << " is no longer a group";
    }
    const auto t = r.entries.find("total");
    // Must stop the test here, since t is dereferenced below.
    ASSERT_NE(t, r.entries.end()) << "no total";
    const zuconf::Group sum = zuconf::total(recorded);
    EXPECT_EQ(sum.hash.hex(), t->second.hash);
    EXPECT_EQ(sum.cases, t->second.cases);
}

// The digests are only as portable as the hash: standard test messages, including one
// that spans two blocks and one of a million bytes.
TEST(Sha256, KnownAnswers) {
    struct Case {
        std::string message;
        std::size_t repeat;
        const char *want;
    };
    // The third message has 56 bytes; with the padding byte and the eight-byte length it no longer
    // fits one 64-byte block.
    const Case cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases) {
        zuconf::Sha256 h;
        // The message is fed again for each repeat, so the million bytes arrive one at a time and
        // also test how update() carries partial blocks.
        for (std::size_t i = 0; i < c.repeat; ++i) h.update(c.message.data(), c.message.size());
        EXPECT_EQ(h.hex(), c.want) << '"' << c.message << "\" x " << c.repeat;
    }
}

// The generators make the same bytes everywhere; a few spot values pin them down.
TEST(Signals, IntegerSineAndGenerators) {
    // The phase is a fraction of a turn in 32 bits: 0x40000000 is a quarter turn and 0xC0000000
    // three quarters. The peaks are symmetric, so the lowest value is -INT32_MAX and not
    // INT32_MIN.
    EXPECT_EQ(zusignal::sine_q31(0), 0);
    EXPECT_EQ(zusignal::sine_q31(0x40000000u), INT32_MAX);
    EXPECT_EQ(zusignal::sine_q31(0xC0000000u), -INT32_MAX);
    // sin(pi / 6) = 0.5 within the approximation's 1e-4.
    const int32_t s30 = zusignal::sine_q31(0x15555555u);
    // 0x15555555 is a twelfth of 2^32, or 30 degrees. 1073741824 is 2^30, which is 0.5 in Q31, and
    // 230000 / 2^31 is about 1.07e-4.
    EXPECT_NEAR(s30, 1073741824, 230000);
    zusignal::Pcg32 rng(42);
    // Pins repeatability only: equal seeds must give equal first draws, whatever the value is.
    const uint32_t first = rng.next();
    zusignal::Pcg32 again(42);
    EXPECT_EQ(again.next(), first);
    const auto pcm = zusignal::make_pcm(zusignal::Signal::Square, 20, 2, 3, 1);
    // 20 * 2 * 3 = 120 bytes. The size is asserted because the lines below index into the buffer.
    ASSERT_EQ(pcm.size(), 120u);
    EXPECT_EQ(pcm[0], 0xFF);
    EXPECT_EQ(pcm[1], 0xFF);
    EXPECT_EQ(pcm[2], 0x7F);  // 0x7FFFFF, little-endian
}

}  // namespace
