/*
 * Formats a colour as text, returning the stream for chaining.
 */
#include "img/luv.h"

#include <ostream>

namespace img {

std::ostream& operator<<(std::ostream& os, const luv& c) {
    return os << '[' << c.l << ',' << c.u << ',' << c.v << ']';
}

}  // namespace img
