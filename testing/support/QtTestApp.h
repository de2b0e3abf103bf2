#pragma once
// The Qt side of the test support: one QApplication for a whole test program, with the fixed
// font "DejaVu Sans" 9 pt and the Fusion style so that pictures render alike everywhere, and
// the comparison of widgets and images with reviewed reference PNGs (Golden.h).
#include <string>

#include <QImage>

class QApplication;
class QWidget;

namespace testsupport {

// Gives the application the look of the reference pictures (font, style, steady caret).
void ApplyTestLook(QApplication& app);

// The test program's application: the one that exists, else a plain QApplication made once,
// with the test look. Test programs call it in their fixtures' SetUp or in main. Whatever
// application exists is deleted when the test program's last test has run.
QApplication& QtApp();

// Compares an image with <goldenDir>/<name>.png (Golden.h).
void ExpectImageMatchesGolden(const QImage& image, const std::string& name, const std::string& goldenDir);

// Shows the widget, lets it paint, grabs it and compares the picture.
void ExpectLooksLike(QWidget* widget, const std::string& name, const std::string& goldenDir);

} // namespace testsupport
