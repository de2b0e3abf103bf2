#pragma once
// The Qt side of the test support: one QApplication for a whole test program, with the fixed
// font "DejaVu Sans" 9 pt and the Fusion style so that pictures render alike everywhere, and
// the comparison of widgets and images with reviewed reference PNGs (Golden.h).
//
// The fonts the tests draw with are pinned, whatever fonts the machine has: fontconfig reads
// only the test tree's configuration, which finds only the files of fonts-dejavu-core
// (cmake/AnviraTest.cmake writes it into the build tree), and Qt holds those files as
// application fonts, with "Courier New", "Courier" and "monospace" standing for DejaVu Sans
// Mono. The code under test keeps asking for its fonts by name as the program does.
#include <string>

#include <QImage>
#include <QStringList>

class QApplication;
class QWidget;

namespace testsupport {

// Points fontconfig at the test tree's configuration, also in a test program started by hand.
// Done as the test program loads and again before the application is made (QtApp does), since
// fontconfig reads its configuration once; changes the environment only when it differs.
void PinFontconfig();

// Registers the test fonts with Qt's font database and lets the fixed-pitch names stand for
// DejaVu Sans Mono; called once the application is made (QtApp does). Ends the program with a
// message when a test font cannot be loaded or fontconfig shows any other font.
void RegisterTestFonts();

// Gives the application the look of the reference pictures (font, style, steady caret).
void ApplyTestLook(QApplication& app);

// The test program's application: the one that exists, else a plain QApplication made once,
// with the pinned fonts and the test look. Test programs call it in their fixtures' SetUp or
// in main; one that makes its own application calls PinFontconfig before and
// RegisterTestFonts after. Whatever application exists is deleted when the test program's
// last test has run.
QApplication& QtApp();

// Compares an image with <goldenDir>/<name>.png (Golden.h).
void ExpectImageMatchesGolden(const QImage& image, const std::string& name, const std::string& goldenDir);

// Shows the widget, lets it paint, grabs it and compares the picture.
void ExpectLooksLike(QWidget* widget, const std::string& name, const std::string& goldenDir);

// A program run to its end as from a terminal: its exit code (-1 when it crashed or did not end
// within the time and was killed) and what it wrote.
struct TProgramRun {
    int code = -1;
    std::string out, err;
};
TProgramRun RunProgram(const QString& program, const QStringList& args, int timeoutMs);

} // namespace testsupport
