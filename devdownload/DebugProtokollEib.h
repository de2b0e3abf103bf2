#pragma once
// The EIB command test window: each button opens the bus communication, sends one command of
// the display device's EIB command set, closes the communication again and shows the outcome
// in the result field of its group ("Fehler: <step>()" at the first failing step, which then
// leaves the communication open).
#include <functional>
#include <vector>

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace istren {

class TDyraProtokollEIB;

class TFormDebugProtokollEib : public QDialog {
public:
    explicit TFormDebugProtokollEib(QWidget* owner = nullptr);

    void FormCreate();
    void FormShow();
    void FormDestroy() {}

    void ButtonSystemAbfrageClick();
    void ButtonWatchdogRetriggerClick();
    void ButtonChecksummenAbfrageClick();
    void ButtonApplicationStartClick();
    void ButtonApplicationStopClick();
    void ButtonDownloadStartClick();
    void ButtonDownloadStopClick();
    void ButtonDownloadDataClick();

    // Not owned; set by the job before the window is shown.
    TDyraProtokollEIB* Protokoll = nullptr;

    QPushButton* ButtonOk;
    QWidget* PanelMain;
    QGroupBox* GroupBoxFunktionen;
    QPushButton* ButtonSystemAbfrage;
    QPushButton* ButtonWatchdogRetrigger;
    QPushButton* ButtonChecksummenAbfrage;
    QLineEdit* EditResultFunktion;
    QGroupBox* GroupBox1;
    QPushButton* ButtonApplicationStart;
    QPushButton* ButtonApplicationStop;
    QLineEdit* EditResultApplikation;
    QGroupBox* GroupBoxDownload;
    QPushButton* ButtonDownloadStart;
    QPushButton* ButtonDownloadStop;
    QPushButton* ButtonDownloadData;
    QLineEdit* EditResultDownload;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    // Runs StartComm, the steps and writes the outcome (or okText) into the field.
    void Run(QLineEdit* field, const std::vector<Step>& steps, const std::function<QString()>& okText);
};

// Shows the window modally for the command set (the job's DebugProtokollEib).
using TDebugProtokollEibRunner = std::function<void(QWidget* owner, TDyraProtokollEIB* protokoll)>;
void RunDebugProtokollEib(QWidget* owner, TDyraProtokollEIB* protokoll);
// Installs a runner in place of the modal window (tests); an empty one restores it.
void SetDebugProtokollEibRunner(TDebugProtokollEibRunner runner);

} // namespace istren
