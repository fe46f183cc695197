#pragma once

// Symbols marked SRG_EXPORT are the shared object's public interface; everything
// else is built with hidden visibility.
#if defined(__GNUC__)
#define SRG_EXPORT __attribute__((visibility("default")))
#else
#define SRG_EXPORT
#endif
