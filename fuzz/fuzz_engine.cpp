// Fuzzes the engine API: a sequence of seed operations and runs on an image of
// any size from 0 x 0, under either policy, checking the products of each run.
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "check.h"
#include "srg/SRG.h"
#include "srg/Seed.h"

namespace {

// The first input byte picks a pixel type, the next ones a small image, and the rest is read as
// operations on one engine until the bytes or four runs are used up. fuzz() records each seed next
// to the engine, and checkRun() compares that record with labels, contours and pixel lists after a
// run. It then repeats the run on the same engine and on a fresh one, which must agree. The
// value() readers return few distinct levels, so equal pixels are common.
template <class T> T value(ByteReader& in);
template <> float value<float>(ByteReader& in) { return static_cast<float>(in.byte() % 16); }
template <> img::RGB<float> value<img::RGB<float>>(ByteReader& in) {
    return {static_cast<float>(in.byte() % 8), static_cast<float>(in.byte() % 4), 0.5f};
}
template <> img::luv value<img::luv>(ByteReader& in) {
    return {static_cast<double>(in.byte() % 8), static_cast<double>(in.byte() % 3) / 3.0, 0.0};
}

template <class T>
std::vector<int> labels(const SRG<T>& e) {
    img::Image<int> l = e.getLabelTesselation();
    const int* d = static_cast<const img::Image<int>&>(l).getData();
    return std::vector<int>(d, d + l.getSize());
}

template <class T>
void checkRun(SRG<T>& e, const img::Image<T>& im, bool mark, const std::vector<Seed>& seeds) {
    const int w = im.getWidth(), h = im.getHeight();
    const std::vector<int> lab = labels(e);
    FUZZ_CHECK(lab.size() == static_cast<std::size_t>(w) * h);
    const int regions = e.getRegionCount();
    FUZZ_CHECK(regions == e.getSeedGroupCount());

    // The label each position must keep: the group of the last valid seed there.
    std::map<std::pair<unsigned, unsigned>, int> seeded;
    // Seeds of a group not added yet, or outside the image, are skipped for this run only. They
    // stay in the list and count later once their group exists.
    for (const Seed& s : seeds)
        if (s.group < static_cast<unsigned>(regions) && s.x < static_cast<unsigned>(w) && s.y < static_cast<unsigned>(h))
            seeded[{s.x, s.y}] = static_cast<int>(s.group);
    for (const auto& s : seeded) FUZZ_CHECK(lab[s.first.second * w + s.first.first] == s.second);

    img::Image<unsigned char> contours = e.getContours();
    const unsigned char* con = static_cast<const img::Image<unsigned char>&>(contours).getData();
    std::vector<int> listed(lab.size(), 0);
    for (std::size_t i = 0; i < lab.size(); ++i) {
        // -1 means no region and -2 a boundary, which may appear only when marking was asked for.
        FUZZ_CHECK(lab[i] >= (mark ? -2 : -1) && lab[i] < regions);
        FUZZ_CHECK(con[i] == (lab[i] == -2 ? 1 : 0));
        if (seeded.empty()) FUZZ_CHECK(lab[i] == -1);
    }
    for (int r = 0; r < regions; ++r) {
        const unsigned count = e.getPixelCount(r);
        for (unsigned k = 0; k < count; ++k) {
            const Point p = e.getPixel(r, static_cast<int>(k));
            FUZZ_CHECK(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h);
            const int at = lab[p.y * w + p.x];
            // A member has its region's label, unless a later seed of another group took the position.
            FUZZ_CHECK(at == r || seeded.count({static_cast<unsigned>(p.x), static_cast<unsigned>(p.y)}));
            if (at == r) listed[p.y * w + p.x] = 1;
        }
        bool threw = false;
        try {
            // The index equal to the count is one past the last member and has to throw.
            e.getPixel(r, static_cast<int>(count));
        } catch (const std::out_of_range&) {
            threw = true;
        }
        FUZZ_CHECK(threw);
    }
    for (std::size_t i = 0; i < lab.size(); ++i)
        if (lab[i] >= 0) FUZZ_CHECK(listed[i]);  // every labelled pixel is in its region's list

    // Running again on the same engine, and on a fresh one, gives the same labels.
    e.processImage(im, mark);
    FUZZ_CHECK(labels(e) == lab);
    SRG<T> fresh;
    // All groups come first here, while the tested engine may have had groups and seeds mixed. The
    // labels must not depend on that.
    for (int g = 0; g < e.getSeedGroupCount(); ++g) fresh.addSeedGroup();
    for (const Seed& s : seeds) fresh.addSeed(s.group, s.x, s.y);
    fresh.processImage(im, mark);
    FUZZ_CHECK(labels(fresh) == lab);
}

template <class T>
void fuzz(ByteReader& in) {
    // Sides run from 0 to 12, so empty images occur as well.
    const int w = in.byte() % 13, h = in.byte() % 13;
    img::Image<T> im(w, h);
    T* d = im.getData();
    for (int i = 0; i < w * h; ++i) d[i] = value<T>(in);
    SRG<T> e;
    std::vector<Seed> seeds;
    int runs = 0;
    // Each run costs two more inside checkRun(), so their number is capped.
    while (!in.empty() && runs < 4) {
        const unsigned char op = in.byte();
        switch (op % 5) {
            case 0: e.addSeedGroup(); break;
            case 1: {
                // The modulus reaches two positions past the edge: a width of 5 gives x from 0 to
                // 6, and a width of 0 still gives 0 or 1. Groups up to 5 may not exist yet.
                const unsigned g = in.byte() % 6, x = in.byte() % (w + 2), y = in.byte() % (h + 2);
                e.addSeed(g, x, y);
                seeds.push_back(Seed{x, y, g});
                break;
            }
            case 2: {
                const unsigned x = in.byte() % (w + 2), y = in.byte() % (h + 2);
                e.addSeed(x, y);
                // The count is read after the call, so the record names the last group as it
                // stands then.
                seeds.push_back(Seed{x, y, static_cast<unsigned>(e.getSeedGroupCount() - 1)});
                break;
            }
            case 3: {
                // Bit 3 is independent of the choice of operation: 3 and 8 both select a run, and
                // only 8 marks boundaries.
                const bool mark = op & 8;
                e.processImage(im, mark);
                ++runs;
                checkRun(e, im, mark, seeds);
                break;
            }
            default: {
                // Signed bytes give indices from -128 to 127, also before the first run. Either a
                // point inside the image or out_of_range is accepted.
                const int r = static_cast<signed char>(in.byte()), k = static_cast<signed char>(in.byte());
                try {
                    const Point p = e.getPixel(r, k);
                    FUZZ_CHECK(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h);
                } catch (const std::out_of_range&) {
                }
            }
        }
    }
    // Seeds that were never valid are counted too.
    FUZZ_CHECK(e.getSeedCount() == seeds.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bounds the length of the operation sequence; longer inputs are ignored.
    if (size > 4096) return 0;
    ByteReader in(data, size);
    switch (in.byte() % 3) {
        case 0: fuzz<float>(in); break;
        case 1: fuzz<img::RGB<float>>(in); break;
        default: fuzz<img::luv>(in); break;
    }
    return 0;
}
