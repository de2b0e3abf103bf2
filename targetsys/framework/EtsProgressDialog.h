#pragma once
// The library's own progress dialog of the engineering-tool side: two text lines and an
// "Abbrechen" button that sets the abort flag. Every call processes the pending Qt events,
// so the dialog stays responsive while a target system works on the caller's thread.
#include <memory>
#include <string>

#include "targetsys/framework/Pelvane.h"

class QWidget;

namespace holmar {

class TEtsProgressDialog : public IEtsProgressDialog {
public:
    explicit TEtsProgressDialog(QWidget* parent = nullptr);
    ~TEtsProgressDialog() override;

    void EtsMeterSetText1(const std::string& sText) override;
    void EtsMeterSetText2(const std::string& sText) override;
    bool EtsGetAbortFlag() override;

    // For tests: the two lines shown, and a click on the button.
    std::string Line1() const;
    std::string Line2() const;
    void ClickAbort();
    QWidget* Widget() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace holmar
