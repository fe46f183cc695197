#pragma once

// Reads the binary netpbm files (P6 colour, P5 grey, 8 bits) that the build makes
// from the bundled sample photo, for the tests and the benchmark.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

/// The samples of a netpbm file with the given magic ("P6" or "P5") and samples
/// per pixel; sets w and h. Empty when the file is missing or not of that kind.
inline std::vector<unsigned char> readNetpbm(const std::string& path, const char* magic, int channels, int& w,
                                             int& h) {
    std::ifstream in(path, std::ios::binary);
    std::string m;
    int maxval = 0;
    in >> m >> w >> h >> maxval;
    in.get();
    if (!in || m != magic || maxval != 255 || w < 0 || h < 0) return {};
    std::vector<unsigned char> data(static_cast<std::size_t>(w) * h * channels);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return in ? data : std::vector<unsigned char>();
}
