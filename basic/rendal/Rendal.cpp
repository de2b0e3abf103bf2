/*
 * Resets cells, adds combo entries, selects entries by value and counts the cells of a grid row.
 */
#include "basic/rendal/Rendal.h"

namespace rendal {

void TCell::Clear() {
    Text.clear();
    HelpIndex = 0;
    Owner = nullptr;
    CellFlag = true;
    FontStyle = fsNone;
    Kind = 0;
    EllipsisFlag = false;
    EditParameter = 0;
    ItemIndex = -1;
    Items.clear();
    Entries.clear();
    Images.Pictures.clear();
    SpinMin = SpinMax = SpinValue = 0;
    SpinIncrement = 0;
    Comma = false;
    Decimals = 0;
    DecValue = DecMin = DecMax = 0.0;
    GroupTitleState = gtsNone;
    Tag = 0;
}

void TCell::AddObject(const AnsiString& text, int value) {
    // Items and Entries grow together, so index i of each refers to the same entry.
    Items.push_back(text);
    Entries.emplace_back(text, value);
}

void TCell::AddObject(const TComboWert& entry) {
    Items.push_back(entry.Text);
    Entries.push_back(entry);
}

void TCell::AddObjectItemIndex(int value) {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Value == value) {
            ItemIndex = static_cast<int>(i);
            break;
        }
}

int TDrawGridSE::CellsInRow(int row) const {
    int n = 0;
    // Cells are keyed by (column, row), so every cell is scanned: with cells at (0,2), (1,2) and
    // (0,3), row 2 holds 2.
    for (const auto& [key, cell] : cells_)
        if (key.second == row)
            ++n;
    return n;
}

} // namespace rendal
