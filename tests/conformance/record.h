// The recorded expectations: manifest.txt (one SHA-256 digest pair per conformance
// vector) and digests.txt (one 64-bit digest per group of speed-digest cases). Both are
// lines of a name and its fields; lines starting with '#' are comments.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "digests.h"
#include "run.h"

namespace zuconf {

template <typename Entry>
struct Recorded {
    std::map<std::string, Entry> entries;
    std::vector<std::string> duplicates;  // names listed more than once
    std::string error;                    // empty when the file was read
};

// manifest.txt: name, output bytes, output hash, trace hash.
Recorded<Digest> read_manifest(const std::string &path);
std::string manifest_line(const std::string &name, const Digest &d);
// Runs every vector and writes the manifest; false (with a message on stderr) when a
// vector broke its guard bytes or the file cannot be written.
bool write_manifest(const std::string &path);

// digests.txt: group name, digest, cases in the group; the group "total" last.
struct GroupDigest {
    std::string hash;
    long cases = 0;
};
Recorded<GroupDigest> read_digests(const std::string &path);
std::string digest_line(const Group &g);
// Computes every group and writes the digests; false when the file cannot be written.
bool write_digests(const std::string &path);

}  // namespace zuconf
