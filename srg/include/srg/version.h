#pragma once

#include "img/export.h"

/// The library's version, "MAJOR.MINOR.PATCH", as it was built. The major number
/// is the one in the shared object's name (libsrgsegment.so.MAJOR).
extern "C" SRG_EXPORT const char* srgsegment_version();
