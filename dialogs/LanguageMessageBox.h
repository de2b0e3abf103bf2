#pragma once
// Belkor's replacement of the Windows message box and the library's own language texts.
//
// LanguageMessageBox takes the Windows message-box style word (buttons in bits 0..3, icon in
// bits 4..7, higher bits ignored), shows a modal message dialog with those buttons and icon,
// labels Yes, No, OK, Cancel and Retry with the library's language texts and returns the
// Windows button code (IDOK 1 .. IDNO 7; 2 when the dialog is closed by its close box). When
// the code page of the user-interface language is 1251 or 1253, whose captions a title bar
// cannot show, the window title is the ASCII caption and the caption stands in front of the
// text, followed by an empty line. Texts are in the code page of the
// user-interface language (text 3005). GUI thread only.
#include <map>
#include <string>

namespace belkor {

// Ids of the library's language texts.
enum : int {
    TextCancel = 3000,   // "Abbrechen"
    TextNo = 3001,       // "Nein"
    TextOk = 3002,       // "&OK"
    TextRetry = 3003,    // "Wiederholen"
    TextYes = 3004,      // "Ja"
    TextCodePage = 3005, // "1252": code page of the user-interface language, as decimal text
};

// The language text of an id (3000..3005); "" for any other id.
const std::string& LanguageText(int id);
// Replaces the six texts by those of a language table (id -> text); ids the table lacks
// become empty. For the program's start-up, before any dialog is shown.
void LoadLanguageTexts(const std::map<int, std::string>& table);
// Restores the built-in German texts.
void LoadBaseLanguageTexts();
// Text 3005 read as a decimal number; 1252 when it is none.
int LanguageCodePage();

int LanguageMessageBox(const std::string& asciiCaption, const std::string& text, const std::string& caption,
                       int style);

} // namespace belkor
