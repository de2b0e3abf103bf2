#pragma once
// The class library's message dialog on Qt's message box: it shows exactly the buttons it is
// given. Qt's box adds an OK button to a box without any, and keeps a box without an escape
// button open against its close box and Escape; here a box without buttons is shown without any
// and closes by its close box and by Escape (QDialog::reject), and every box closes by its
// close box.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace belkor {

class TMessageDialog : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // Call once the buttons are added: a box that got none stays without any.
    void KeepWithoutButtons() {
        if (!buttons().isEmpty()) return;
        QPushButton* placeholder = addButton(QString(), QMessageBox::RejectRole);
        removeButton(placeholder);
        delete placeholder;
    }

protected:
    // The close box always closes the dialog (with no button pressed: Cancel for the callers);
    // Qt's box would stay open when no button is a Cancel or No button.
    void closeEvent(QCloseEvent* e) override {
        if (!buttons().isEmpty()) {
            QMessageBox::closeEvent(e);
            if (e->isAccepted()) return;
            e->accept();
        }
        QDialog::closeEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (buttons().isEmpty() && e->matches(QKeySequence::Cancel)) reject();
        else QMessageBox::keyPressEvent(e);
    }
};

} // namespace belkor
