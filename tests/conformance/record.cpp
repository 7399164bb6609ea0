/*
 * Stores two sets of expected results as text, the conformance digests and the speed digests, over
 * one shared reader and one shared file writer. read_lines deals with comments, names, duplicates
 * and errors, while each read function supplies a lambda for the fields after the name. The
 * writers build the whole body in memory before write_file opens the target, so a failing vector
 * leaves the old manifest untouched. The field order in manifest_line and digest_line must match
 * the lambdas.
 */
#include "record.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vectors.h"

namespace zuconf {
namespace {

// Every line but comments and blank ones, parsed by `parse` (false: malformed).
template <typename Entry, typename Parse>
Recorded<Entry> read_lines(const std::string &path, Parse parse) {
    Recorded<Entry> r;
    std::ifstream in(path);
    if (!in) {
        r.error = "cannot read " + path;
        return r;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Entry e;
        // The name is extracted first, so parse finds the stream just behind it; a line with only
        // spaces has no name and counts as malformed.
        if (!(fields >> name) || !parse(fields, e)) {
            r.error = path + ":" + std::to_string(number) + ": malformed line";
            // Entries from earlier lines stay in the result, so a caller has to look at error
            // before trusting them.
            return r;
        }
        if (!r.entries.emplace(name, e).second) r.duplicates.push_back(name);
    }
    return r;
}

// Replaces the file with body; lines serves only the closing message and is not checked against
// body.
bool write_file(const std::string &path, const std::string &body, std::size_t lines) {
    std::ofstream out(path, std::ios::trunc);
    out << body;
    // Closing flushes what is still buffered, so the test below catches a late write error as well
    // as a failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %zu digests to %s\n", lines, path.c_str());
    return true;
}

}  // namespace

Recorded<Digest> read_manifest(const std::string &path) {
    return read_lines<Digest>(path, [](std::istringstream &f, Digest &d) {
        return static_cast<bool>(f >> d.outputBytes >> d.output >> d.trace) &&
               d.output.size() == 64 && d.trace.size() == 64;
    });
}

std::string manifest_line(const std::string &name, const Digest &d) {
    return name + " " + std::to_string(d.outputBytes) + " " + d.output + " " + d.trace;
}

bool write_manifest(const std::string &path) {
    std::ostringstream body;
    body << "# Conformance digests of zuResample, one line per vector:\n"
            "#   <vector> <output bytes> <SHA-256 of the output> <SHA-256 of the call trace>\n"
            "# The call trace is every result code in call order and, after each GetOutputData,\n"
            "# the output length and the four OutputInfo words, as little-endian 32-bit words.\n"
            "# Every architecture must reproduce every line exactly; the test only reads this\n"
            "# file. Regenerate it deliberately, and only when the output changes on purpose:\n"
            "#   scripts/regen-conformance.sh\n"
            "# then review the diff and say in the commit message why the output changed.\n";
    bool ok = true;
    std::size_t count = 0;
    for (const Vector &v : all_vectors()) {
        const Digest d = run(v);
        // A vector that fails both checks is reported only for its guard bytes.
        if (!d.guardIntact || !d.bounded) {
            std::fprintf(stderr, "%s: %s\n", v.name.c_str(),
                         d.guardIntact ? "GetOutputData kept succeeding without input"
                                       : "a call wrote past its output room");
            ok = false;
        }
        body << manifest_line(v.name, d) << '\n';
        ++count;
    }
    if (!ok) {
        std::fprintf(stderr, "manifest not written\n");
        return false;
    }
    return write_file(path, body.str(), count);
}

Recorded<GroupDigest> read_digests(const std::string &path) {
    return read_lines<GroupDigest>(path, [](std::istringstream &f, GroupDigest &d) {
        // 64 bits make 16 hexadecimal digits, and the hash stays text, so leading zeros must be
        // present.
        return static_cast<bool>(f >> d.hash >> d.cases) && d.hash.size() == 16;
    });
}

std::string digest_line(const Group &g) {
    return g.name + " " + g.hash.hex() + " " + std::to_string(g.cases);
}

bool write_digests(const std::string &path) {
    std::ostringstream body;
    body << "# Speed digests of zuResample, one line per group of cases:\n"
            "#   <group> <64-bit digest of its cases> <cases>\n"
            "# and the digest over all groups last. Every architecture must reproduce every\n"
            "# line, with the vector kernels and with the plain ones alone. Regenerate it\n"
            "# deliberately, and only when the output changes on purpose:\n"
            "#   scripts/regen-conformance.sh\n"
            "# then review the diff and say in the commit message why the output changed.\n";
    std::vector<Group> groups;
    for (const GroupSpec &recipe : digest_groups()) {
        // Each group is kept as well as written, because total needs all of them after the loop.
        groups.push_back(compute(recipe));
        body << digest_line(groups.back()) << '\n';
    }
    body << digest_line(total(groups)) << '\n';
    // The extra one is the total line: 12 groups are reported as 13 digests.
    return write_file(path, body.str(), groups.size() + 1);
}

}  // namespace zuconf
