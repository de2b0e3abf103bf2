/*
 * Builds the port list for the download port dialog, reads a port number out of a chosen "COMn"
 * text, and runs the dialog. PortChoices lists the configured number range first, then the USB
 * bridges that TCp210xWrapper reports. A bridge with no number of its own gets the first free
 * number from 10 up. RunRs232Setup fills the combo box from that list and shows the dialog on the
 * GUI thread. On OK it writes such a bridge's number to the port map with SetSerialDevicePath, and
 * only then does the number become the driver's port and go to the settings.
 */
#include "devdownload/Rs232Setup.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include "devdownload/ComDrv.h"
#include "devdownload/Cp210xWrapper.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "platform/qt/QtSupport.h"
#include "platform/serial/SerialPort.h"

namespace istren {
namespace {

enum : int {
    TXT_OK = 22002,
    TXT_LABEL_COM = 22003,
    TXT_SETUP = 22004,
    TXT_BAUD = 22006,
    TXT_PREFIX_COM = 22007,
};

constexpr unsigned kLastPort = 255;         // the highest "COMn"
constexpr unsigned kFirstBridgePort = 10;   // a bridge's first free number, as the port search maps it

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h) {
    auto* label = new QLabel(parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton* MakeButton(QWidget* parent, int x, int y) {
    auto* button = new QPushButton(parent);
    button->setGeometry(x, y, 75, 25);
    return button;
}

} // namespace

// Each bridge is matched against the paths of all 255 numbers, not just the configured range. A
// bridge that is already reached by a number in the range only replaces that entry's tool tip, so
// no number is listed twice.
std::vector<TPortChoice> PortChoices(uint16_t min, uint16_t max, const TCp210xWrapper& wrapper) {
    // The port map of every number, read once.
    std::vector<std::string> paths(kLastPort + 1);
    for (unsigned n = 1; n <= kLastPort; ++n) paths[n] = platform::SerialDevicePath(n);
    // A number counts as free for a bridge only while it still leads to /dev/ttyS<n-1>. For
    // example, COM12 must still lead to /dev/ttyS11; a number that already points elsewhere is
    // skipped.
    auto unmapped = [&](unsigned n) { return paths[n] == "/dev/ttyS" + std::to_string(n - 1); };

    std::vector<TPortChoice> out;
    std::set<unsigned> taken;
    // Untrusted settings: the range stays within the numbers a port can have.
    const unsigned lo = std::max<unsigned>(min, 1), hi = std::min<unsigned>(max, kLastPort);
    for (unsigned n = lo; n <= hi; ++n) {
        out.push_back({uint16_t(n), paths[n], true, paths[n]});
        taken.insert(n);
    }
    for (const TCp210xWrapper::TBridge& b : wrapper.List()) {
        const std::string device = (std::filesystem::path(wrapper.DevRoot()) / b.tty).string();
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04X:%04X", unsigned(b.vid), unsigned(b.pid));
        const std::string detail = device + " (USB " + ids + (b.serial.empty() ? "" : " " + b.serial) + ")";
        unsigned number = 0;
        for (unsigned n = 1; n <= kLastPort && !number; ++n)
            if (paths[n] == device) number = n;
        if (number) {
            // insert(...).second is false when the number came from the range. That entry is kept
            // and only takes the bridge's detail.
            if (taken.insert(number).second) {
                out.push_back({uint16_t(number), device, true, detail});
            } else {
                for (TPortChoice& c : out)
                    if (c.port == number) c.detail = detail;
            }
            continue;
        }
        // The search starts at kFirstBridgePort, so a bridge without a number never takes
        // COM1..COM9.
        for (unsigned n = kFirstBridgePort; n <= kLastPort && !number; ++n)
            if (!taken.count(n) && unmapped(n)) number = n;
        if (!number) continue;   // every number is in use
        taken.insert(number);
        // mapped false: RunRs232Setup writes this number to the port map only if the user confirms
        // it with OK.
        out.push_back({uint16_t(number), device, false, detail});
    }
    return out;
}

// Only the length of the prefix text is used; its characters are not compared. With the prefix
// "COM": "COM12" gives 12, "COM1234" reads "123" and gives 123, and "COM0" or "COM 5" give
// nullopt.
std::optional<uint16_t> PortNumberOfText(const std::string& text) {
    const size_t prefix = Text(TXT_PREFIX_COM).size();
    // A text no longer than the prefix has no digits to read.
    if (text.size() <= prefix) return std::nullopt;
    const std::string digits = text.substr(prefix, 3);
    unsigned n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + unsigned(c - '0');
    }
    if (n < 1 || n > kLastPort) return std::nullopt;
    return uint16_t(n);
}

TFormRs232Setup::TFormRs232Setup(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(220, 100);
    GroupBoxSetup = new QGroupBox(this);
    GroupBoxSetup->setGeometry(8, 8, 113, 81);
    LabelComX = MakeLabel(GroupBoxSetup, 24, 22, 65, 13 + 4);
    LabelBaud = MakeLabel(GroupBoxSetup, 120, 22, 65, 13 + 4);
    ComboBoxComX = new QComboBox(GroupBoxSetup);
    ComboBoxComX->setEditable(true);
    // A typed text is read as it stands; it does not join the list.
    ComboBoxComX->setInsertPolicy(QComboBox::NoInsert);
    // The editable box keeps its own preferred height when that is more than 21 pixels.
    ComboBoxComX->setGeometry(24, 40, 65, std::max(21, ComboBoxComX->sizeHint().height()));
    // The baud rate is the configured one; its box offers nothing.
    ComboBoxBaud = new QComboBox(GroupBoxSetup);
    ComboBoxBaud->setGeometry(120, 40, 65, 21);
    ComboBoxBaud->hide();
    BitBtnOk = MakeButton(this, 136, 16);
    BitBtnOk->setDefault(true);
    BitBtnAbbruch = MakeButton(this, 136, 60);
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { BitBtnOk_1Click(); });
    connect(BitBtnAbbruch, &QPushButton::clicked, this, [this] { BitBtnAbbruch_1Click(); });
    setWindowTitle(platform::qt::FromCp1252(Text(TXT_VIRTUELLER_COM_PORT)));
}

void TFormRs232Setup::BitBtnOk_1Click() { done(mrOk); }

void TFormRs232Setup::BitBtnAbbruch_1Click() { done(mrAbort); }

void TFormRs232Setup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not on the owner.
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

bool RunRs232Setup(QWidget* owner, IDyraSettings& settings, TComDrv& port, const TCp210xWrapper& wrapper) {
    // Without a QApplication the cast yields null and no widget can be built, so the configured
    // port stays unchanged.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return true;
    // Called from a worker thread, the whole call is repeated on the application's thread. This
    // thread blocks until the dialog is closed, so the captured references stay valid for the
    // whole wait.
    if (QThread::currentThread() != app->thread()) {
        bool result = true;
        QMetaObject::invokeMethod(
            app, [&] { result = RunRs232Setup(owner, settings, port, wrapper); }, Qt::BlockingQueuedConnection);
        return result;
    }
    using platform::qt::FromCp1252;
    try {
        TFormRs232Setup form(owner);
        form.BitBtnOk->setText(FromCp1252(Text(TXT_OK)));
        form.BitBtnAbbruch->setText(FromCp1252(Text(TXT_ABBRECHEN)));
        form.GroupBoxSetup->setTitle(FromCp1252(Text(TXT_SETUP)));
        form.LabelBaud->setText(FromCp1252(Text(TXT_BAUD)));
        form.LabelComX->setText(FromCp1252(Text(TXT_LABEL_COM)));

        const std::string& prefix = Text(TXT_PREFIX_COM);
        // A negative setting wraps in the uint16_t cast; for example, Max -1 becomes 65535, which
        // PortChoices clamps to 255.
        const auto min = uint16_t(settings.ReadInteger("Setup RS232 ComX", "Min", 1));
        const auto max = uint16_t(settings.ReadInteger("Setup RS232 ComX", "Max", 8));
        const std::vector<TPortChoice> choices = PortChoices(min, max, wrapper);
        form.ComboBoxComX->clear();
        for (const TPortChoice& c : choices) {
            form.ComboBoxComX->addItem(FromCp1252(prefix + std::to_string(c.port)));
            form.ComboBoxComX->setItemData(form.ComboBoxComX->count() - 1, QString::fromUtf8(c.detail),
                                           Qt::ToolTipRole);
        }
        // The edit text is set even when the configured number is not in the list, so the box
        // shows the current port either way.
        const QString current = FromCp1252(prefix + std::to_string(port.wComPort));
        const int index = form.ComboBoxComX->findText(current);
        if (index >= 0) form.ComboBoxComX->setCurrentIndex(index);
        form.ComboBoxComX->setEditText(current);

        const int answer = form.exec();
        // The Escape key gives QDialog::Rejected, which matches neither result: the function
        // returns true and nothing is written.
        if (answer == TFormRs232Setup::mrAbort) return false;
        if (answer != TFormRs232Setup::mrOk) return true;

        const std::string chosen = platform::qt::ToCp1252(form.ComboBoxComX->currentText());
        // A text that is only the prefix, or shorter, keeps the driver's port; ComX and Baud are
        // still written below.
        if (chosen.size() > prefix.size()) {
            const std::optional<uint16_t> number = PortNumberOfText(chosen);
            if (!number) return true;   // no port number: nothing is written
            // The port map is written only for an unmapped bridge entry, and a failed write leaves
            // both port and settings unchanged. A typed number that is not in the list is taken as
            // it stands.
            for (const TPortChoice& c : choices)
                if (c.port == *number && !c.mapped && !platform::SetSerialDevicePath(c.port, c.device)) return true;
            port.wComPort = *number;
        }
        settings.WriteInteger("Setup RS232 Default", "ComX", port.wComPort);
        settings.WriteInteger("Setup RS232 Default", "Baud", port.iBaudRate);
        // ComX and Baud are already stored above, whether or not Open succeeds.
        if (port.Open()) {
            settings.WriteInteger("Setup RS232 Default", "ComX", port.wComPort);
            settings.WriteInteger("Setup RS232 Default", "Baud", port.iBaudRate);
        }
    } catch (...) {
        // A failure while filling or reading the dialog leaves the port as configured.
    }
    return true;
}

} // namespace istren
