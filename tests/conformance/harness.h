// What the golden harness's command line sets for its tests.
#pragma once

#include <string>

namespace zuconf {

// The recorded expectations the tests read: the source tree's copies unless --manifest or
// --digests name others (a device has no source tree).
struct RecordedFiles {
    std::string manifest = ZU_CONFORMANCE_MANIFEST;
    std::string digests = ZU_CONFORMANCE_DIGESTS;
};
RecordedFiles &recorded_files();

}  // namespace zuconf
