#pragma once
// Pixel-for-pixel comparison of a rendered picture with a reviewed reference PNG.
//
// One switch renews the references: ANVIRA_UPDATE_GOLDEN=1 writes the picture as the reference
// instead of comparing (look at every renewed picture before committing it). The picture that
// was compared is always left as <screens>/<name>.png, and on a mismatch a picture of the
// differences as <screens>/<name>_diff.png; <screens> is ANVIRA_TEST_SCREENS_DIR (for a
// registered test the build tree's test-screens/<test program>), else $TMPDIR/screens. ImageMagick reads
// and writes the PNGs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// True when ANVIRA_UPDATE_GOLDEN is 1.
bool UpdatingGolden();

// Compares an RGB picture (3 bytes a pixel, rows top-down, stride bytes from row to row) with
// <goldenDir>/<name>.png; reports a failure naming the first differing pixels.
void ExpectMatchesGolden(const std::string& goldenDir, const std::string& name, const uint8_t* rgb, int width,
                         int height, size_t stride);

} // namespace testsupport
