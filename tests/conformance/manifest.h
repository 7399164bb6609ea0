// Reading and writing the checked-in digests (manifest.txt).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run.h"
#include "vectors.h"

namespace zuconf {

struct Manifest {
    std::map<std::string, Digest> digests;
    std::vector<std::string> duplicates;  // names listed more than once
    std::string error;                    // empty when the file was read
};

Manifest read_manifest(const std::string &path);

// One line: name, output bytes, output hash, trace hash.
std::string manifest_line(const std::string &name, const Digest &d);

// Runs every vector and writes the manifest; false (with a message on stderr) when a
// vector broke its guard bytes or the file cannot be written.
bool write_manifest(const std::string &path);

}  // namespace zuconf
