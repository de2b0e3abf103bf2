/*
 * Supplies the progress dialog for long target-system operations, along with the hooks that
 * replace it. The Qt dialog shows two text lines and an abort button. Every setter and the abort
 * query briefly run the event loop, so the window repaints and clicks arrive while the caller
 * blocks. CreateEtsProgressDialog prefers an installed factory, then the Qt dialog in a widget
 * application, and otherwise a dialog that shows nothing.
 */
#include "targetsys/framework/EtsProgressDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

#include "platform/qt/QtSupport.h"

namespace holmar {

// The dialog owns the labels and the button through Qt's parent chain; these pointers only reach
// them, and all of them die with the dialog when d_ is destroyed.
struct TEtsProgressDialog::Impl {
    QDialog dialog;
    QLabel* line1 = nullptr;
    QLabel* line2 = nullptr;
    QPushButton* abort = nullptr;
    bool aborted = false;
};

TEtsProgressDialog::TEtsProgressDialog(QWidget* parent) : d_(std::make_unique<Impl>()) {
    // Qt::Dialog keeps it a separate window above the parent instead of a child widget drawn
    // inside it.
    if (parent) d_->dialog.setParent(parent, Qt::Dialog);
    d_->dialog.setWindowTitle(QStringLiteral("Zielsystem"));
    auto* layout = new QVBoxLayout(&d_->dialog);
    d_->line1 = new QLabel(&d_->dialog);
    d_->line2 = new QLabel(&d_->dialog);
    d_->line1->setMinimumWidth(360);
    d_->abort = new QPushButton(QStringLiteral("Abbrechen"), &d_->dialog);
    layout->addWidget(d_->line1);
    layout->addWidget(d_->line2);
    layout->addWidget(d_->abort, 0, Qt::AlignHCenter);
    // The button is disabled after the first click and nothing clears aborted, so one abort stays
    // in force for the dialog's lifetime.
    QObject::connect(d_->abort, &QPushButton::clicked, [this] {
        d_->aborted = true;
        d_->abort->setEnabled(false);
    });
    d_->dialog.show();
    QApplication::processEvents();
}

TEtsProgressDialog::~TEtsProgressDialog() = default;

void TEtsProgressDialog::EtsMeterSetText1(const std::string& sText) {
    d_->line1->setText(platform::qt::FromCp1252(sText));
    QApplication::processEvents();
}

void TEtsProgressDialog::EtsMeterSetText2(const std::string& sText) {
    d_->line2->setText(platform::qt::FromCp1252(sText));
    QApplication::processEvents();
}

bool TEtsProgressDialog::EtsGetAbortFlag() {
    // Delivers a pending click first, so an abort pressed during the last step is seen now.
    QApplication::processEvents();
    return d_->aborted;
}

std::string TEtsProgressDialog::Line1() const { return platform::qt::ToCp1252(d_->line1->text()); }
std::string TEtsProgressDialog::Line2() const { return platform::qt::ToCp1252(d_->line2->text()); }
void TEtsProgressDialog::ClickAbort() { d_->abort->click(); }
QWidget* TEtsProgressDialog::Widget() const { return &d_->dialog; }

namespace {

// Shows nothing and never aborts: the dialog of a host without a user interface.
class TSilentProgressDialog : public IEtsProgressDialog {
public:
    void EtsMeterSetText1(const std::string&) override {}
    void EtsMeterSetText2(const std::string&) override {}
    bool EtsGetAbortFlag() override { return false; }
};

std::mutex hookMutex;
TEtsProgressDialogFactory& Factory() {
    static TEtsProgressDialogFactory factory;
    return factory;
}
std::function<void(const std::string&)>& LogInitHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

} // namespace

std::unique_ptr<IEtsProgressDialog> CreateEtsProgressDialog(IEtsClient* client, void* hWnd) {
    TEtsProgressDialogFactory factory;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        // The hook is copied under the lock and called outside it, so a factory may itself set a
        // new factory without deadlocking on the non-recursive mutex.
        factory = Factory();
    }
    if (factory) return factory(client, hWnd);
    // In this branch hWnd and client are unused, and the dialog gets no parent.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return std::make_unique<TEtsProgressDialog>();
    return std::make_unique<TSilentProgressDialog>();
}

void SetEtsProgressDialogFactory(TEtsProgressDialogFactory factory) {
    std::lock_guard<std::mutex> lock(hookMutex);
    Factory() = std::move(factory);
}

void LogInit(const std::string& sFileName) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = LogInitHook();
    }
    if (hook) hook(sFileName);
}

void SetLogInitHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    LogInitHook() = std::move(hook);
}

} // namespace holmar
