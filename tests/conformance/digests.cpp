/*
 * Builds the fixed group list once, computes a group from its recipe on a fresh hash, and folds
 * finished groups into the total.
 */
#include "digests.h"

namespace zuconf {

std::string Hash::hex() const {
    // Sixteen digits and the terminator; small values keep their leading zeros.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
    return buf;
}

const std::vector<GroupSpec> &digest_groups() {
    static const std::vector<GroupSpec> groups = [] {
        std::vector<GroupSpec> g;
        add_stream_groups(g);
        add_kernel_groups(g);
        return g;
    }();
    return groups;
}

Group compute(const GroupSpec &recipe, std::FILE *per_case) {
    Group g{recipe.name};
    recipe.run(g, recipe.index, per_case);
    return g;
}

Group total(const std::vector<Group> &groups) {
    Group t{"total"};
    for (const Group &g : groups) {
        // The hash depends on order, so groups must arrive in digest_groups() order.
        t.hash.word(static_cast<int64_t>(g.hash.value()));
        t.cases += g.cases;
    }
    return t;
}

}  // namespace zuconf
