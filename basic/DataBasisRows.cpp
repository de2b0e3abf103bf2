// The row builders of the property grid: caption in column 0, value in column 1 and, in
// global-parameter mode, the keep/change choice in column 2.
#include <clocale>
#include <cmath>
#include <cstdio>

#include "basic/DataBasis.h"
#include "basic/DataBasisInternal.h"
#include "basic/Exceptions.h"
#include "basic/Texts.h"

namespace kavrin {

namespace {
// Bounds-checked access. Any index outside the list throws EStringListError, and so does every
// index into an empty list.
const AnsiString& ListItem(const std::vector<AnsiString>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size()))
        throw EStringListError("Listenindex \xFC" "berschreitet das Maximum (" + std::to_string(index) + ")");
    return list[static_cast<size_t>(index)];
}

// The shortest text of at most 15 significant digits with the locale's decimal separator; in
// exponent form the exponent has at least minExponentDigits digits.
AnsiString GeneralFloat(double value, int minExponentDigits) {
    // %G switches to exponent form for exponents below -4 or from 15 up, and drops trailing zeros.
    // Any '.' is then replaced by the locale's separator. The exponent digits after 'E' and its
    // sign first lose their leading zeros, then get padded to minExponentDigits, at most 4. For
    // 1e20 with 3 digits, "1E+20" becomes "1E+020".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    AnsiString s(buf);
    const char* point = std::localeconv()->decimal_point;
    if (auto dot = s.find('.'); dot != AnsiString::npos && point && *point)
        s.replace(dot, 1, point);
    if (auto e = s.find('E'); e != AnsiString::npos && e + 2 <= s.size()) {
        AnsiString digits = s.substr(e + 2);
        while (digits.size() > 1 && digits[0] == '0')
            digits.erase(0, 1);
        while (static_cast<int>(digits.size()) < minExponentDigits && digits.size() < 4)
            digits.insert(0, "0");
        s = s.substr(0, e + 2) + digits;
    }
    return s;
}
} // namespace

// An explicit help index of 1 or more wins; otherwise the offset plus the tag is used. With
// helpIndex 0, an offset of 1000 and tag 5, the result is 1005.
int TDataBasis::RowHelpIndex(int helpIndex, int tag) const {
    return helpIndex >= 1 ? helpIndex : GetQuickHelpIndexOffset() + tag;
}

// Every writer addresses the last row. Without grow, a row builder overwrites the current last row
// instead of adding one.
void TDataBasis::BeginRow(TDrawGridSE* grid, bool grow) {
    if (grow)
        grid->SetRowCount(grid->RowCount() + 1);
}

// The caption passes through ShowGlobalParameterTag and goes into column 0 with Kind 6. That is
// the same Kind the value cells get in global-parameter mode.
void TDataBasis::PutCaption(TDrawGridSE* grid, const AnsiString& caption, int tag, int help) {
    AnsiString text = ShowGlobalParameterTag(caption, tag);
    TCell cell;
    cell.Clear();
    cell.Tag = tag;
    cell.Kind = 6;
    cell.Text = text;
    cell.HelpIndex = help;
    grid->PutCell(0, grid->RowCount() - 1, cell);
}

// The row must exist before PutCaption writes into the last row. The value cell is cleared and
// given the tag, so callers only set its kind and content.
void TDataBasis::BeginValueRow(TDrawGridSE* grid, const AnsiString& caption, int tag, int help, bool grow,
                               TCell& cell) {
    BeginRow(grid, grow);
    PutCaption(grid, caption, tag, help);
    cell.Clear();
    cell.Tag = tag;
}

// The value goes into column 1. The global-parameter column then gets the same tag and help index.
void TDataBasis::PutValueCell(TDrawGridSE* grid, TCell& cell, int help) {
    cell.HelpIndex = help;
    grid->PutCell(1, grid->RowCount() - 1, cell);
    PutGlobalColumn(grid, cell.Tag, help);
}

// Only in global-parameter mode: column 2 gets text 213, and ChangeToComboBoxGlobalParameter may
// reshape the cell before it is stored.
void TDataBasis::PutGlobalColumn(TDrawGridSE* grid, int tag, int help) {
    if (!fGlobalParameterMode)
        return;
    TCell cell;
    cell.Clear();
    cell.Tag = tag;
    cell.Kind = 6;
    cell.Text = LibraryText(213);
    cell.HelpIndex = help;
    ChangeToComboBoxGlobalParameter(&cell, tag);
    grid->PutCell(2, grid->RowCount() - 1, cell);
}

// In normal mode every text/value pair becomes an item, and AddObjectItemIndex gets the selected
// value, not a position. In both modes the shown text belongs to the last pair whose value equals
// selected. When none matches, the text stays empty.
void TDataBasis::AddRowComboBox(TDrawGridSE* grid, AnsiString caption, int tag, std::vector<TComboWert>& values,
                                int selected, int helpIndex, bool grow) {
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    if (!fGlobalParameterMode) {
        cell.Kind = 2;
        for (const auto& v : values) {
            cell.AddObject(v.Text, v.Value);
            if (v.Value == selected)
                cell.Text = v.Text;
        }
        cell.AddObjectItemIndex(selected);
    } else {
        cell.Kind = 6;
        for (const auto& v : values)
            if (v.Value == selected)
                cell.Text = v.Text;
    }
    PutValueCell(grid, cell, help);
}

// Here selectedIndex is a position in texts. A null list counts as empty, so ListItem throws for
// every index, before any row is added.
void TDataBasis::AddRowComboBox(TDrawGridSE* grid, AnsiString caption, int tag, const std::vector<AnsiString>* texts,
                                int selectedIndex, int helpIndex, bool grow) {
    static const std::vector<AnsiString> none;
    const auto& list = texts ? *texts : none;
    int help = RowHelpIndex(helpIndex, tag);
    const AnsiString& selectedText = ListItem(list, selectedIndex); // before the grid changes
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    if (!fGlobalParameterMode) {
        cell.Kind = 2;
        cell.Items = list;
        cell.ItemIndex = selectedIndex;
    } else {
        cell.Kind = 6;
    }
    cell.Text = selectedText;
    PutValueCell(grid, cell, help);
}

// In global-parameter mode the pictures and both unnamed flags are ignored, and a plain value
// combo is built. Otherwise the image list is copied into the cell when one is given.
void TDataBasis::AddRowComboBoxImage(TDrawGridSE* grid, AnsiString caption, int tag, std::vector<TComboWert>& values,
                                     const TImageList* pictures, bool, bool, int selected, int helpIndex, bool grow) {
    if (fGlobalParameterMode) {
        AddRowComboBox(grid, caption, tag, values, selected, helpIndex, grow);
        return;
    }
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    cell.Kind = 8;
    if (pictures)
        cell.Images.AddCopies(*pictures);
    for (const auto& v : values) {
        cell.AddObject(v);
        if (v.Value == selected)
            cell.Text = v.Text;
    }
    cell.AddObjectItemIndex(selected);
    PutValueCell(grid, cell, help);
}

// value is an index, 0 or 1, into the two library texts. Any other value throws before the grid
// changes. Unlike the other builders, the item list is kept in both modes. AddRowComboBoxYes with
// value 1 shows text 201.
void TDataBasis::AddFixedTwoValued(TDrawGridSE* grid, const AnsiString& caption, int tag, int value, int helpIndex,
                                   bool grow, int text0, int text1) {
    const std::vector<AnsiString> items{LibraryText(text0), LibraryText(text1)};
    int help = RowHelpIndex(helpIndex, tag);
    const AnsiString& selectedText = ListItem(items, value);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    cell.Kind = fGlobalParameterMode ? 6 : 2;
    cell.Items = items;
    cell.ItemIndex = value;
    cell.Text = selectedText;
    PutValueCell(grid, cell, help);
}

void TDataBasis::AddRowComboBoxYes(TDrawGridSE* grid, AnsiString caption, int tag,
                                   T_DB_EnumDataBasis::TEnumBool value, int helpIndex, bool grow) {
    AddFixedTwoValued(grid, caption, tag, value, helpIndex, grow, 200, 201);
}

void TDataBasis::AddRowComboBoxOn(TDrawGridSE* grid, AnsiString caption, int tag, T_DB_EnumDataBasis::TEnumBool value,
                                  int helpIndex, bool grow) {
    AddFixedTwoValued(grid, caption, tag, value, helpIndex, grow, 202, 203);
}

void TDataBasis::AddRowComboBoxEnable(TDrawGridSE* grid, AnsiString caption, int tag,
                                      T_DB_EnumDataBasis::TEnumBool value, int helpIndex, bool grow) {
    AddFixedTwoValued(grid, caption, tag, value, helpIndex, grow, 204, 205);
}

// The list order is 207, then 206, so value 0 shows text 207. The heap list is freed on the normal
// path and on the exception path alike.
void TDataBasis::AddRowComboBoxTelegram(TDrawGridSE* grid, AnsiString caption, int tag,
                                        T_DB_EnumDataBasis::TEnumBool value, int helpIndex, bool grow) {
    auto* list = new std::vector<AnsiString>{LibraryText(207), LibraryText(206)};
    try {
        AddRowComboBox(grid, caption, tag, list, value, helpIndex, grow);
    } catch (...) {
        delete list;
        throw;
    }
    delete list;
}

// The selection goes by value, not by position. AddRowComboBoxYesList lists 201 first but maps
// value 1 to 201 and 0 to 200, the same as AddRowComboBoxYes. A value matching neither pair leaves
// the text empty.
void TDataBasis::AddValueList(TDrawGridSE* grid, const AnsiString& caption, int tag, int value, int helpIndex,
                              bool grow, int textFirst, int valueFirst, int textSecond, int valueSecond) {
    std::vector<TComboWert> list{TComboWert(LibraryText(textFirst), valueFirst),
                                 TComboWert(LibraryText(textSecond), valueSecond)};
    AddRowComboBox(grid, caption, tag, list, value, helpIndex, grow);
}

void TDataBasis::AddRowComboBoxYesList(TDrawGridSE* grid, AnsiString caption, int tag, int value, int helpIndex,
                                       bool grow) {
    DB_TRACE("TDataBasis::AddRowComboBoxYesList");
    AddValueList(grid, caption, tag, value, helpIndex, grow, 201, 1, 200, 0);
}

void TDataBasis::AddRowComboBoxTelegramList(TDrawGridSE* grid, AnsiString caption, int tag, int value, int helpIndex,
                                            bool grow) {
    DB_TRACE("TDataBasis::AddRowComboBoxTelegramList");
    AddValueList(grid, caption, tag, value, helpIndex, grow, 207, 0, 206, 1);
}

void TDataBasis::AddRowComboBoxOnList(TDrawGridSE* grid, AnsiString caption, int tag,
                                      T_DB_EnumDataBasis::TEnumBool value, int helpIndex, bool grow) {
    DB_TRACE("TDataBasis::AddRowComboBoxOnList");
    AddValueList(grid, caption, tag, value, helpIndex, grow, 203, 1, 202, 0);
}

void TDataBasis::AddRowComboBoxEnableList(TDrawGridSE* grid, AnsiString caption, int tag,
                                          T_DB_EnumDataBasis::TEnumBool value, int helpIndex, bool grow) {
    DB_TRACE("TDataBasis::AddRowComboBoxEnableList");
    AddValueList(grid, caption, tag, value, helpIndex, grow, 205, 1, 204, 0);
}

// editParameter only reaches the cell in normal mode.
void TDataBasis::AddRowEditFeld(TDrawGridSE* grid, AnsiString caption, int tag, AnsiString text, int helpIndex,
                                bool grow, int editParameter) {
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    if (!fGlobalParameterMode) {
        cell.Kind = 1;
        cell.EditParameter = editParameter;
    } else {
        cell.Kind = 6;
    }
    cell.Text = text;
    PutValueCell(grid, cell, help);
}

void TDataBasis::AddRowEllipse(TDrawGridSE* grid, AnsiString caption, int tag, AnsiString text, int helpIndex,
                               bool grow) {
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    if (!fGlobalParameterMode) {
        cell.Kind = 3;
        cell.Owner = this;
        cell.EllipsisFlag = true;
    } else {
        cell.Kind = 6;
    }
    cell.Text = text;
    PutValueCell(grid, cell, help);
}

// Limits and value are narrowed to 16 bits. The text is built from the narrowed value, so it shows
// what the spin holds; on two's-complement targets 40000 becomes -25536. Global-parameter mode
// prints the full int.
void TDataBasis::AddRowSpinEdit(TDrawGridSE* grid, AnsiString caption, int tag, int minimum, int maximum,
                                int increment, int value, int helpIndex, bool grow) {
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    if (!fGlobalParameterMode) {
        cell.Kind = 4;
        cell.SpinMin = static_cast<std::int16_t>(minimum);
        cell.SpinMax = static_cast<std::int16_t>(maximum);
        cell.SpinValue = static_cast<std::int16_t>(value);
        cell.SpinIncrement = increment;
        cell.Text = std::to_string(cell.SpinValue);
    } else {
        cell.Kind = 6;
        cell.Text = std::to_string(value);
    }
    PutValueCell(grid, cell, help);
}

// decimals serves both as the spin's decimal count and as GeneralFloat's minimum number of
// exponent digits. The text is set in both modes.
void TDataBasis::AddRowSpinEditComma(TDrawGridSE* grid, AnsiString caption, int tag, double minimum, double maximum,
                                     int increment, double value, int decimals, int helpIndex, bool grow) {
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    if (!fGlobalParameterMode) {
        cell.Kind = 4;
        cell.Comma = true;
        cell.DecMin = minimum;
        cell.DecMax = maximum;
        cell.DecValue = value;
        cell.SpinIncrement = increment;
        cell.Decimals = decimals;
    } else {
        cell.Kind = 6;
    }
    cell.Text = GeneralFloat(value, decimals);
    PutValueCell(grid, cell, help);
}

// A read-only value in both modes, but the global-parameter column is still added.
void TDataBasis::AddRowTextFeld(TDrawGridSE* grid, AnsiString caption, int tag, AnsiString text, int helpIndex,
                                bool grow) {
    int help = RowHelpIndex(helpIndex, tag);
    TCell cell;
    BeginValueRow(grid, caption, tag, help, grow, cell);
    cell.Kind = 6;
    cell.Text = text;
    PutValueCell(grid, cell, help);
}

// A group title row with bold text. Column 0 carries the tag and the expand state, and column 1
// indents the text by two spaces. In global-parameter mode column 2 gets only the tag, without the
// combo-box change. No help index is set in any column.
void TDataBasis::AddRowCaption(TDrawGridSE* grid, int tag, AnsiString caption, AnsiString text,
                               TCell::TEnumGroupTitleState state, bool grow) {
    BeginRow(grid, grow);
    int row = grid->RowCount() - 1;
    TCell cell;
    cell.Clear();
    cell.CellFlag = false;
    cell.FontStyle = TCell::fsBold;
    cell.Kind = 7;
    cell.Text = caption;
    cell.Tag = tag;
    cell.GroupTitleState = state;
    grid->PutCell(0, row, cell);
    cell.Clear();
    cell.CellFlag = false;
    cell.FontStyle = TCell::fsBold;
    cell.Kind = 6;
    cell.Text = "  " + text;
    grid->PutCell(1, row, cell);
    if (fGlobalParameterMode) {
        cell.Clear();
        cell.Tag = tag;
        cell.Kind = 6;
        grid->PutCell(2, row, cell);
    }
}

// Toggles between expanded and collapsed. Any other state stays as it is, and the result is false.
bool TDataBasis::ChangeGroupTitleState(TCell::TEnumGroupTitleState& state) {
    if (state == TCell::gtsExpanded) {
        state = TCell::gtsCollapsed;
        return true;
    }
    if (state == TCell::gtsCollapsed) {
        state = TCell::gtsExpanded;
        return true;
    }
    return false;
}

// Rounds the position to the nearest multiple of the increment, with halves away from zero.
// Position 7 with increment 5 gives 5; -8 gives -10; 5 with increment 2 gives 6. The result is
// only applied when an up-down control exists. Position is read back from that control so the two
// agree. The method returns true either way.
bool TDataBasis::SetValidSpinEditPosition(TSpinEdit* spin) {
    DB_TRACE("TDataBasis::SetValidSpinEditPosition");
    if (!spin)
        return false;
    // No multiple of 0 can be formed: refused like an increment out of range.
    if (spin->Increment > 0x7FFF || spin->Increment < -0x7FFF || spin->Increment == 0)
        return false;
    auto position = static_cast<std::int16_t>(spin->Position);
    auto increment = static_cast<std::int16_t>(spin->Increment);
    double q = static_cast<double>(position) / static_cast<double>(increment);
    double n = std::trunc(q < 0 ? q + 0.5 - 1.0 : q + 0.5);
    auto newPosition = static_cast<std::int16_t>(static_cast<int>(n) * increment);
    if (spin->UpDown) {
        spin->UpDown->SetPosition(newPosition);
        spin->Position = spin->UpDown->Position();
    }
    return true;
}

// Only clears the grid and the list view; either one may be null.
void TDataBasis::BuildInfoWindow(TDrawGridSE* grid, TListView* list, bool, int, int) {
    DB_TRACE("TDataBasis::BuildInfoWindow");
    if (grid)
        grid->Clear();
    if (list)
        list->ClearItems();
}

} // namespace kavrin
