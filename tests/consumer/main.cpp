// Uses the installed headers and library: the engine, colour conversion,
// segment(), every srg::grow and segment_labels of 2.2 (the exported 2.x
// symbols), their 2.3 options entries, and the version.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "img/ColorConversion.h"
#include "srg/SRG.h"
#include "srg/grow.h"
#include "srg/segment.h"
#include "srg/version.h"

// Stops with exit status 1 at the first mismatch and returns 0 once every check has passed, so the
// status alone gives the result.
int main() {
    img::Image<img::RGB<unsigned char>> rgb(4, 2, img::RGB<unsigned char>(200, 20, 20));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) rgb.getData()[y * 4 + x] = img::RGB<unsigned char>(10, 10, 240);

    SRG<img::luv> engine;
    // Red must be added first: the check below expects label 0 on the red side and 1 on the blue.
    const int red = engine.addSeedGroup(), blue = engine.addSeedGroup();
    engine.addSeed(red, 0, 0);
    engine.addSeed(blue, 3, 1);
    engine.processImage(img::to_luv(rgb), false);
    img::Image<int> labels = engine.getLabelTesselation();

    // The same two seeds as the engine's: index 7 is x = 3, y = 1 in rows of 4. Mode 0 selects
    // L*u*v*, matching the engine's pixel type.
    unsigned char markers[8] = {1, 0, 0, 0, 0, 0, 0, 2}, out[8] = {};
    segment(reinterpret_cast<const unsigned char*>(rgb.getData()), markers, out, 4, 2, 0);

    std::ostringstream text;
    text << img::luv(100, 0.5, -2);
    for (int i = 0; i < 8; ++i) {
        // The engine numbers groups from 0, while segment writes marker values, hence the + 1. For
        // i = 5 the column is 1, so the engine must give 0 and segment 1.
        const int want = (i % 4) < 2 ? 0 : 1;
        if (labels.getData()[i] != want || out[i] != want + 1) {
            std::printf("wrong label at %d\n", i);
            return 1;
        }
    }
    // The red group holds 2 columns by 2 rows, its seed included, so 4 pixels.
    if (text.str() != "[100,0.5,-2]" || engine.getPixelCount(red) != 4) return 1;

    // A 4 x 2 plane, dark left and light right, one seed on each side: every entry
    // gives groups 1 and 2 by side.
    const std::uint8_t u8[8] = {10, 10, 200, 200, 10, 11, 201, 200};
    const std::uint16_t u16[8] = {10, 10, 200, 200, 10, 11, 201, 200};
    const float f32[8] = {10, 10, 200, 200, 10, 11, 201, 200};
    const std::uint8_t inside[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::int32_t seeds[8] = {1, 0, 0, 0, 0, 0, 0, 2};
    const std::uint8_t* p8 = u8;
    const std::uint16_t* p16 = u16;
    const float* pf = f32;
    const std::int32_t* mp = seeds;
    const std::uint8_t* kp = inside;
    const srg::Extent e{4, 2, 1, 1};
    std::vector<std::vector<std::int32_t>> results;
    // Labels start at 9, which is neither group, so an entry that leaves a pixel unwritten fails
    // the check below.
    auto run = [&](auto call) {
        std::vector<std::int32_t> l(8, 9);
        std::int32_t* lp = l.data();
        call(lp);
        results.push_back(l);
    };
    run([&](std::int32_t* lp) { srg::grow(&p8, e, &mp, &lp, 8, false); });
    run([&](std::int32_t* lp) { srg::grow(&p16, e, &mp, &lp, 8, false); });
    run([&](std::int32_t* lp) { srg::grow(&pf, e, &mp, &lp, 8, false); });
    // The mask is 1 everywhere, so these calls must label just as the unmasked ones do.
    run([&](std::int32_t* lp) { srg::grow(&p8, e, &mp, &kp, &lp, 8, false); });
    run([&](std::int32_t* lp) { srg::grow(&p16, e, &mp, &kp, &lp, 8, false); });
    run([&](std::int32_t* lp) { srg::grow(&pf, e, &mp, &kp, &lp, 8, false); });
    srg::GrowOptions o;
    o.mask = &kp;
    run([&](std::int32_t* lp) { srg::grow(&p8, e, &mp, &lp, o); });
    run([&](std::int32_t* lp) { srg::grow(&p16, e, &mp, &lp); });
    run([&](std::int32_t* lp) { srg::grow(&pf, e, &mp, &lp, o); });
    unsigned char photoMarks[8] = {1, 0, 0, 0, 0, 0, 0, 2};
    // Mode 2 compares grey levels, and the two colours still differ there: (200 + 20 + 20) / 3 =
    // 80 against (10 + 10 + 240) / 3, about 86.7.
    run([&](std::int32_t* lp) {
        segment_labels(reinterpret_cast<const unsigned char*>(rgb.getData()), photoMarks, lp, 4, 2, 2, false);
    });
    // This entry takes the mask as a flat byte buffer, not as a list of planes, so `inside` is
    // passed directly.
    run([&](std::int32_t* lp) {
        segment_labels(reinterpret_cast<const unsigned char*>(rgb.getData()), photoMarks, inside, lp, 4, 2, 1, false);
    });
    run([&](std::int32_t* lp) {
        srg::segment(reinterpret_cast<const unsigned char*>(rgb.getData()), 4, 2, photoMarks, &lp);
    });
    for (const auto& l : results)
        for (int i = 0; i < 8; ++i)
            if (l[i] != ((i % 4) < 2 ? 1 : 2)) {
                // The call number counts from 0 in the order of the runs above, so 9 is the grey
                // one. It comes from the element's address, which needs `l` to be a reference.
                std::printf("srg::grow or segment_labels: call %d, wrong label %d at %d\n", static_cast<int>(&l - results.data()), l[i], i);
                return 1;
            }
#ifdef EXPECTED_VERSION
    if (std::strcmp(srgsegment_version(), EXPECTED_VERSION) != 0) {
        std::printf("library version %s, package version %s\n", srgsegment_version(), EXPECTED_VERSION);
        return 1;
    }
#endif
    std::printf("consumer ok\n");
    return 0;
}
