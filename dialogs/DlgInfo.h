#pragma once
// Belkor's about boxes, filled from the version record of the running program: the plain one
// (StartDlgInfo) and the extended one (StartDlgInfoEx), which shortens the version to a chosen
// number of parts and opens the DLL list. Texts are Windows-1252, the picture file a path.
// GUI thread only.
#include <cstdint>
#include <string>

#include <QDialog>
#include <QLabel>

class QFrame;
class QPushButton;

namespace belkor {

struct RecDlgInfo {
    std::string Caption;
    std::string VersionTitle;
    std::string CopyrightTitle;
    std::string PictureFile;
};

struct RecDlgInfoEx {
    std::string Caption;           // 1
    std::string Name;              // 2: shown when NameFromFile is false
    bool NameFromFile = false;     // 3: the program's FileDescription
    std::string VersionTitle;      // 4
    std::string Version;           // 5: used when VersionFromFile is false
    std::string VersionSuffix;     // 6
    std::string CopyrightTitle;    // 7
    std::string Copyright;         // 8: used when VersionFromFile is false
    std::string ExtensionText;     // 9
    std::string PictureFile;       // 10
    std::string OkText;            // 11
    std::string InfoText;          // 12
    bool ShowInfoButton = false;   // 13
    bool VersionFromFile = false;  // 14: FileVersion and LegalCopyright of the program
    uint8_t VersionParts = 2;      // 15: 1..4
    // 16..24: texts of the DLL list
    std::string DllCaption;
    std::string DllColName, DllColVersion, DllColSize, DllColDate, DllColTime;
    std::string DllSaveAs;
    std::string DllFilterAll;
    std::string DllFilterText;
};

// The version cut to its first parts (1..4) as decimal numbers joined by points; missing
// parts count as 0. Empty for an empty version, for 0 or more than 4 parts, and for a
// version that does not begin with four numbers joined by points (once ".0.0.0" is added).
std::string ShortenVersion(const std::string& version, int parts);

// A picture that reports double clicks.
class TClickImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }
};

class TFDlgInfo : public QDialog {
    Q_OBJECT
public:
    TFDlgInfo(QWidget* owner, int charset, const RecDlgInfo& rec);

    QLabel* LabelName;
    QLabel* LabelTitleVersion;
    QLabel* LabelVersion;
    QLabel* LabelTitleCopyright;
    QLabel* LabelCopyright;
    QFrame* PanelImage;
    TClickImage* Image1;
    QPushButton* BitBtn1;
};

class TFDlgInfoEx : public QDialog {
    Q_OBJECT
public:
    TFDlgInfoEx(QWidget* owner, int charset, const RecDlgInfoEx& rec);

    // Open the DLL list modally, owned by this box.
    void BtnInfoClick();
    void Image1DblClick();

    QLabel* LblName;
    QLabel* LblTitleVersion;
    QLabel* LblTitleCopyright;
    QLabel* LblExtension;
    QFrame* PanelImage;
    TClickImage* Image1;
    QPushButton* BtnOk;
    QPushButton* BtnInfo;

private:
    RecDlgInfoEx rec_;
};

bool StartDlgInfo(RecDlgInfo rec, int charset);
bool StartDlgInfoEx(QWidget* owner, RecDlgInfoEx rec, int charset);

} // namespace belkor
