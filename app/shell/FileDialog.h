#pragma once
// A file dialog of the data module: title, filter ("text|pattern|text|pattern", the first pair
// selected), default extension and the chosen file. Execute asks through a chooser, which is
// the Qt file dialog unless a test installs its own.
#include <functional>
#include <string>

namespace anvira {

class TFileDialog;

// Answers one dialog: returns false for "cancelled", else sets the chosen path.
using TFileChooser = std::function<bool(const TFileDialog& dialog, std::string& path)>;
void SetFileChooser(TFileChooser chooser);

class TFileDialog {
public:
    enum class Kind { Open, Save };

    TFileDialog(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}

    // Shows the dialog; true with FileName set when the user chose a file. A save dialog adds
    // the default extension to a name without one.
    bool Execute();

    const std::string& Name() const { return name_; }
    Kind GetKind() const { return kind_; }

    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string FileName;

private:
    std::string name_;
    Kind kind_;
};

// The filter as Qt writes it: "Projektdatei (*.lomv);;Alle Dateien (*.*)" (UTF-8).
std::string QtFilterOf(const std::string& vclFilter);

} // namespace anvira
