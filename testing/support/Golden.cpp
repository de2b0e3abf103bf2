/*
 * Writes the rendered rows as a binary PPM into the screens folder and has ImageMagick's convert
 * turn that into <name>.png. With ANVIRA_UPDATE_GOLDEN=1 the PNG is copied over the reference and
 * nothing is compared. Otherwise convert decodes the reference PNG back into an 8-bit PPM, ReadPpm
 * loads it, and the two pictures are compared pixel by pixel. WritePpm and ReadPpm only exist to
 * pass pictures to and from convert.
 */
#include "testing/support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

namespace testsupport {

namespace {

// Writes only the first w*3 bytes of each row, starting at y*stride, so any row padding is
// dropped: w=3 and stride=12 give 9 bytes a row.
bool WritePpm(const std::string& path, const uint8_t* rgb, int w, int h, size_t stride) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
        out.write(reinterpret_cast<const char*>(rgb + static_cast<size_t>(y) * stride), static_cast<std::streamsize>(w) * 3);
    return static_cast<bool>(out);
}

// Reads a binary PPM with maxval 255 as ImageMagick writes it.
bool ReadPpm(const std::string& path, std::vector<uint8_t>& rgb, int& w, int& h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (!in || magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
    // Consumes the one whitespace byte after maxval, where the pixel bytes begin; skipping more
    // would shift every pixel.
    in.get();
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(in);
}

} // namespace

// Only the exact text "1" switches updating on.
bool UpdatingGolden() {
    const char* u = std::getenv("ANVIRA_UPDATE_GOLDEN");
    return u && std::string(u) == "1";
}

void ExpectMatchesGolden(const std::string& goldenDir, const std::string& name, const uint8_t* rgb, int width,
                         int height, size_t stride) {
    const char* screens = std::getenv("ANVIRA_TEST_SCREENS_DIR");
    // An empty ANVIRA_TEST_SCREENS_DIR counts as unset.
    const std::string dir = screens && *screens ? std::string(screens) : TempFolder() + "/screens";
    std::filesystem::create_directories(dir);
    const std::string ppm = dir + "/" + name + ".ppm";
    const std::string actual = dir + "/" + name + ".png";
    const std::string golden = goldenDir + "/" + name + ".png";
    ASSERT_TRUE(WritePpm(ppm, rgb, width, height, stride)) << "cannot write " << ppm;
    std::string out;
    ASSERT_EQ(RunCommand("convert " + ShellQuote(ppm) + " " + ShellQuote(actual), &out), 0) << out;
    if (UpdatingGolden()) {
        // The PNG convert wrote, not the PPM, becomes the reference, so later runs compare against
        // the same encoding.
        std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    ASSERT_TRUE(Exists(golden)) << "no reference picture " << golden << " (picture: " << actual
                                << "; ANVIRA_UPDATE_GOLDEN=1 writes it)";
    const std::string decoded = dir + "/" + name + "_reference.ppm";
    // The "ppm:" prefix and -depth 8 make convert write a binary PPM with maxval 255, whatever the
    // file's name, which is the only form ReadPpm accepts.
    ASSERT_EQ(RunCommand("convert " + ShellQuote(golden) + " -depth 8 " + ShellQuote("ppm:" + decoded), &out), 0)
        << "cannot read " << golden << ": " << out;
    std::vector<uint8_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPpm(decoded, want, w, h)) << "cannot read " << decoded;
    ASSERT_EQ(w, width) << name << ": width differs from " << golden << " (picture: " << actual << ")";
    ASSERT_EQ(h, height) << name << ": height differs from " << golden << " (picture: " << actual << ")";
    long differing = 0;
    std::ostringstream first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = rgb + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            // The decoded reference has no row padding, so its rows are width*3 bytes apart, while
            // the rendered rows are stride bytes apart.
            const uint8_t* b = want.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            // Every differing pixel is counted, but only the first five in row order are named in
            // the message.
            if (++differing <= 5) first << " (" << x << ", " << y << ")";
        }
    if (differing) {
        const std::string diff = dir + "/" + name + "_diff.png";
        // The result of compare is not checked; the failure below is reported either way.
        RunCommand("compare " + ShellQuote(golden) + " " + ShellQuote(actual) + " " + ShellQuote(diff));
        ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden << ", first at" << first.str()
                      << " (picture: " << actual << ", differences: " << diff << ")";
    }
}

} // namespace testsupport
