/*
 * Turns the conformance vectors' digests into lines of text and back. Writing runs each vector,
 * gathers the lines in memory and opens the file only if every vector kept its guard bytes and
 * stayed bounded. Reading parses such lines into a map keyed by name. Both directions rely on the
 * same order of space-separated fields, so manifest_line and read_manifest must change together.
 */
#include "manifest.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zuconf {

Manifest read_manifest(const std::string &path) {
    Manifest m;
    std::ifstream in(path);
    if (!in) {
        m.error = "cannot read " + path;
        return m;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before the skip, so that the number in an error message is the line's real place
        // in the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Digest d;
        // SHA-256 in hexadecimal takes 64 characters; the length is checked, not the digits.
        if (!(fields >> name >> d.outputBytes >> d.output >> d.trace) || d.output.size() != 64 ||
            d.trace.size() != 64) {
            m.error = path + ":" + std::to_string(number) + ": malformed line";
            return m;
        }
        // emplace keeps the first entry for a name; a name on three lines is pushed here twice.
        if (!m.digests.emplace(name, d).second) m.duplicates.push_back(name);
    }
    return m;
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
        if (!d.guardIntact || !d.bounded) {
            std::fprintf(stderr, "%s: %s\n", v.name.c_str(),
                         d.guardIntact ? "GetOutputData kept succeeding without input"
                                       : "a call wrote past its output room");
            // Carry on after a failure, so that one run reports every failing vector.
            ok = false;
        }
        body << manifest_line(v.name, d) << '\n';
        ++count;
    }
    if (!ok) {
        std::fprintf(stderr, "manifest not written\n");
        return false;
    }
    // Opening truncates the old manifest, so this has to follow the check of ok.
    std::ofstream out(path, std::ios::trunc);
    out << body.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %zu digests to %s\n", count, path.c_str());
    return true;
}

}  // namespace zuconf
