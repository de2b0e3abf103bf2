#pragma once
// Belkor's exports, all in namespace belkor:
//
//   StartDlgDate                 (RecDlgDate*, int charset) -> bool          DlgDate.h
//   StartDlgInfo                 (RecDlgInfo, int charset) -> bool           DlgInfo.h
//   StartDlgInfoEx               (QWidget* owner, RecDlgInfoEx, int charset) -> bool
//   StartDlgSpracheinstellung    (RecDlgDprache) -> bool                     DlgSpracheinstellung.h
//   StartDlgProgress             (RecDlgProgress, int charset) -> bool       DlgProgress.h
//   SetDlgProgress               (int position, RecDlgProgress) -> bool
//   StopDlgProgress              () -> bool
//   StartDlgProgressThread       (RecDlgProgress) -> false
//   SetDlgProgressThread         (int position, RecDlgProgress) -> false
//   StopDlgProgressThread        () -> false
//   StartDlgProgressEx           (RecDlgProgressEx, int charset) -> bool
//   SetDlgProgressEx             (int position, RecDlgProgressEx) -> bool
//   StopDlgProgressEx            () -> bool
//   CheckMessageBox              (text, type, buttons, check text, bool* flag, int) -> int   CheckMessageBox.h
//   LanguageMessageBox           (ASCII caption, text, caption, style) -> int                LanguageMessageBox.h
//
// and the version reader TFileInfo (FileInfo.h). The library's six language texts (3000 to
// 3005) are replaced at load by its language module for the program's chosen language.
#include "dialogs/CheckMessageBox.h"
#include "dialogs/DlgDate.h"
#include "dialogs/DlgDllInfo.h"
#include "dialogs/DlgInfo.h"
#include "dialogs/DlgProgress.h"
#include "dialogs/DlgSpracheinstellung.h"
#include "dialogs/FileInfo.h"
#include "dialogs/LanguageMessageBox.h"

namespace belkor {

// The form pointers of the library's dialogs; nothing sets them.
extern QDialog* DlgDateTime;
extern QDialog* FDlgInfo;
extern QDialog* FDlgInfoEx;
extern QDialog* DlgSpracheinstellung;

} // namespace belkor
