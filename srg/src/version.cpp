/*
 * Gives callers the SRG_VERSION text this source was compiled with.
 */
#include "srg/version.h"

const char* srgsegment_version() { return SRG_VERSION; }
