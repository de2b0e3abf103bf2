#pragma once
// Stand-ins for the maker's property grid (TDrawGridSE, TCell) and for the few controls of the
// host that the base-class library reads or writes (combo box, list view, picture list, spin
// edit). They only keep what is put into them, so that a caller can see every cell a row
// builder produced.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#define RENDAL_EXPORT __attribute__((visibility("default")))

namespace kavrin {
class TDataBasis;
}

namespace rendal {

using AnsiString = std::string;

// One selectable value of a combo box: a text, its value and three further integers that a
// picture combo hands on with the entry.
struct RENDAL_EXPORT TComboWert {
    TComboWert(AnsiString text = {}, int value = 0, int a = -1, int b = -1, int c = -1)
        : Text(std::move(text)), Value(value), Int1(a), Int2(b), Int3(c) {}
    AnsiString Text;
    int Value;
    int Int1, Int2, Int3;
    bool operator==(const TComboWert&) const = default;
};

// A list of pictures; a picture is represented by its name.
class RENDAL_EXPORT TImageList {
public:
    std::vector<std::string> Pictures;
    void AddCopies(const TImageList& other) {
        Pictures.insert(Pictures.end(), other.Pictures.begin(), other.Pictures.end());
    }
};

class RENDAL_EXPORT TCell {
public:
    enum TEnumGroupTitleState : int { gtsNone = 0, gtsExpanded = 1, gtsCollapsed = 2 };
    enum TFontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2 };

    TCell() { Clear(); }
    // Resets every field to its empty value.
    void Clear();
    void AddObject(const AnsiString& text, int value);
    void AddObject(const TComboWert& entry);
    // Selects the entry with that value; without such an entry the index stays.
    void AddObjectItemIndex(int value);

    AnsiString Text;
    int HelpIndex;
    kavrin::TDataBasis* Owner;
    bool CellFlag;
    unsigned FontStyle;
    std::uint8_t Kind;
    bool EllipsisFlag;
    int EditParameter;
    int ItemIndex;
    std::vector<AnsiString> Items;
    std::vector<TComboWert> Entries; // every AddObject, in order
    TImageList Images;
    std::int16_t SpinMin, SpinMax, SpinValue;
    std::int32_t SpinIncrement;
    bool Comma;
    int Decimals;
    double DecValue, DecMin, DecMax;
    TEnumGroupTitleState GroupTitleState;
    int Tag;
};

class RENDAL_EXPORT TDrawGridSE {
public:
    void Clear() {
        cells_.clear();
        rowCount_ = 0;
        ++clearCount_;
    }
    int RowCount() const { return rowCount_; }
    void SetRowCount(int n) { rowCount_ = n; }
    void PutCell(int col, int row, const TCell& cell) { cells_[{col, row}] = cell; }
    // The cell at column and row, or null when none was put there.
    const TCell* Cell(int col, int row) const {
        auto it = cells_.find({col, row});
        return it == cells_.end() ? nullptr : &it->second;
    }
    // How many cells the row holds.
    int CellsInRow(int row) const;
    int ClearCount() const { return clearCount_; }
    int Tag = 0;

private:
    std::map<std::pair<int, int>, TCell> cells_;
    int rowCount_ = 0;
    int clearCount_ = 0;
};

class RENDAL_EXPORT TListView {
public:
    std::vector<AnsiString> Items;
    void ClearItems() { Items.clear(); }
};

class RENDAL_EXPORT TComboBox {
public:
    int ItemIndex = -1;
};

// The up-down part of a spin edit: its position reads back clamped to its range.
class RENDAL_EXPORT TUpDown {
public:
    std::int16_t Min = -32768, Max = 32767;
    void SetPosition(std::int16_t p) { position_ = p < Min ? Min : (p > Max ? Max : p); }
    std::int16_t Position() const { return position_; }

private:
    std::int16_t position_ = 0;
};

class RENDAL_EXPORT TSpinEdit {
public:
    TUpDown* UpDown = nullptr;
    std::int16_t Position = 0;
    std::int32_t Increment = 1;
};

} // namespace rendal
