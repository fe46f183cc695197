// Uses the installed headers and library: the engine, colour conversion,
// segment() and the version.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "img/ColorConversion.h"
#include "srg/SRG.h"
#include "srg/segment.h"
#include "srg/version.h"

int main() {
    img::Image<img::RGB<unsigned char>> rgb(4, 2, img::RGB<unsigned char>(200, 20, 20));
    // Columns 2 and 3 turn blue, so each colour fills a 2 x 2 half of the 4 x 2 image.
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) rgb.getData()[y * 4 + x] = img::RGB<unsigned char>(10, 10, 240);

    SRG<img::luv> engine;
    const int red = engine.addSeedGroup(), blue = engine.addSeedGroup();
    engine.addSeed(red, 0, 0);
    engine.addSeed(blue, 3, 1);
    engine.processImage(img::to_luv(rgb), false);
    img::Image<int> labels = engine.getLabelTesselation();

    // Entries 0 and 7 are pixels (0, 0) and (3, 1), the same seeds the engine got above; here the
    // regions are named 1 and 2 instead of 0 and 1.
    unsigned char markers[8] = {1, 0, 0, 0, 0, 0, 0, 2}, out[8] = {};
    segment(reinterpret_cast<const unsigned char*>(rgb.getData()), markers, out, 4, 2, 0);

    std::ostringstream text;
    text << img::luv(100, 0.5, -2);
    for (int i = 0; i < 8; ++i) {
        // The column decides: i = 6 is column 2, so the engine must say 1 and segment() 2.
        const int want = (i % 4) < 2 ? 0 : 1;
        if (labels.getData()[i] != want || out[i] != want + 1) {
            std::printf("wrong label at %d\n", i);
            return 1;
        }
    }
    // The red count of 4 includes the seed itself.
    if (text.str() != "[100,0.5,-2]" || engine.getPixelCount(red) != 4) return 1;
#ifdef EXPECTED_VERSION
    if (std::strcmp(srgsegment_version(), EXPECTED_VERSION) != 0) {
        std::printf("library version %s, package version %s\n", srgsegment_version(), EXPECTED_VERSION);
        return 1;
    }
#endif
    std::printf("consumer ok\n");
    return 0;
}
