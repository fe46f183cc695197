#include "srg/SRG.h"

// The three engines the library ships, compiled once here so that users link
// them instead of instantiating the templates themselves.
template class SRGAlgorithm<float>;
template class SRGAlgorithm<img::RGB<float>>;
template class SRGAlgorithm<img::luv>;
template class SRG<float>;
template class SRG<img::RGB<float>>;
template class SRG<img::luv>;
