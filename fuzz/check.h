#pragma once

#include <cstdio>
#include <cstdlib>

// A property check that holds in every build: a failure prints and aborts, which
// both libFuzzer and the corpus replay report.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
struct ByteReader {
    const unsigned char* data;
    std::size_t size, pos = 0;
    ByteReader(const unsigned char* d, std::size_t n) : data(d), size(n) {}
    unsigned char byte() { return pos < size ? data[pos++] : 0; }
    bool empty() const { return pos >= size; }
};
