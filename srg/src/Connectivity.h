#pragma once

// The connectivity argument of the raw entries: which values there are, and the
// one check and wording that srg::grow and the JNI glue report.
#include <string>

namespace srg::detail {

/// Why `connectivity` does not fit a volume of `depth` planes, in the words every
/// entry reports; empty when it fits: 4 and 8 on one plane, 6 and 26 on any depth.
inline std::string connectivityError(int connectivity, int depth) {
    if (connectivity == 4 || connectivity == 8) {
        if (depth > 1)
            return "connectivity " + std::to_string(connectivity) + " is for one plane; a depth of " +
                   std::to_string(depth) + " needs 6 or 26";
        return {};
    }
    if (connectivity != 6 && connectivity != 26)
        return "connectivity " + std::to_string(connectivity) + " is none of 4, 8, 6, 26";
    return {};
}

/// Whether a connectivity takes the faces only (4, 6) rather than the full
/// neighbourhood (8, 26); on one plane 6 acts as 4 and 26 as 8.
inline bool facesOnly(int connectivity) noexcept { return connectivity == 4 || connectivity == 6; }

}  // namespace srg::detail
