#include "img/luv.h"

namespace img {

std::ostream& operator<<(std::ostream& os, const luv& c) {
    return os << '[' << c.l << ',' << c.u << ',' << c.v << ']';
}

}  // namespace img
