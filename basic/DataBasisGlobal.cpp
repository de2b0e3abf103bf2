// The global parameters of a data object.
#include "basic/DataBasis.h"
#include "basic/DataBasisInternal.h"
#include "basic/Texts.h"

namespace kavrin {

// A negative tag returns false and leaves the pointer with the caller.
bool TDataBasis::InsertGlobalParameterDataIntoMap(int tag, TGlobalParameter* parameter) {
    DB_TRACE("TDataBasis::InsertGlobalParameterDataIntoMap");
    if (tag < 0)
        return false;
    auto it = fGlobalParameterMap.find(tag);
    if (it != fGlobalParameterMap.end()) {
        // The same pointer inserted again is kept; a different one under the tag frees the old
        // one.
        if (it->second != parameter)
            delete it->second;
        it->second = parameter;
    } else {
        fGlobalParameterMap.emplace(tag, parameter);
    }
    return true;
}

// Gives nullptr for a negative or unknown tag; the map keeps ownership.
TGlobalParameter* TDataBasis::GetGlobalParameterData(int tag) {
    DB_TRACE("TDataBasis::GetGlobalParameterData");
    if (tag < 0)
        return nullptr;
    auto it = fGlobalParameterMap.find(tag);
    return it == fGlobalParameterMap.end() ? nullptr : it->second;
}

void TDataBasis::ClearGlobalParameterMap() {
    DB_TRACE("TDataBasis::ClearGlobalParameterMap");
    for (auto& [tag, p] : fGlobalParameterMap)
        delete p;
    fGlobalParameterMap.clear();
}

bool TDataBasis::SetGlobalParameterValue(int tag, tagEnumGlobalParameterValue value) {
    DB_TRACE("TDataBasis::SetGlobalParameterValue");
    TGlobalParameter* p = GetGlobalParameterData(tag);
    if (!p)
        return false;
    if (p->GetValue() != value)
        p->SetValue(value);
    return true;
}

bool TDataBasis::SetGlobalParameterValue(int tag, TComboBox* combo) {
    DB_TRACE("TDataBasis::SetGlobalParameterValue");
    if (tag < 0 || !combo)
        return false;
    // Only the low byte of ItemIndex is used, so -1 becomes 255.
    auto value = static_cast<tagEnumGlobalParameterValue>(static_cast<std::uint8_t>(combo->ItemIndex & 0xFF));
    // The result of this call is ignored, so the method returns true even for an unknown tag.
    SetGlobalParameterValue(tag, value);
    SetGlobalParameterDependenciesToValue(tag, value);
    return true;
}

bool TDataBasis::SetGlobalParameterDependenciesToValue(int tag, tagEnumGlobalParameterValue value) {
    DB_TRACE("TDataBasis::SetGlobalParameterDependenciesToValue");
    TGlobalParameter* p = GetGlobalParameterData(tag);
    if (!p)
        return false;
    // Skipping the tag itself stops a self-listing parameter from setting itself again; only
    // direct dependents are set.
    for (int dependent : p->GetDependencyList())
        if (dependent != tag)
            SetGlobalParameterValue(dependent, value);
    return true;
}

bool TDataBasis::ChangeGlobalParameter() {
    DB_TRACE("TDataBasis::ChangeGlobalParameter");
    // Null entries are skipped.
    for (auto& [tag, p] : fGlobalParameterMap)
        if (p && p->GetValue() == gpvAendern)
            return true;
    return false;
}

bool TDataBasis::ChangeParameter(int tag) {
    DB_TRACE("TDataBasis::ChangeParameter");
    if (fGlobalParameterMap.empty())
        return false;
    TGlobalParameter* p = GetGlobalParameterData(tag);
    // A disabled parameter never lets WriteParameter write.
    if (!p || !p->GetEnabled())
        return false;
    return p->GetValue() == gpvAendern;
}

void TDataBasis::WriteParameter(int& target, int value, int tag) {
    DB_TRACE("TDataBasis::WriteParameter");
    if (ChangeParameter(tag))
        target = value;
}

void TDataBasis::WriteParameter(AnsiString& target, AnsiString value, int tag) {
    DB_TRACE("TDataBasis::WriteParameter");
    if (ChangeParameter(tag))
        target = std::move(value);
}

void TDataBasis::WriteParameter(bool& target, bool value, int tag) {
    DB_TRACE("TDataBasis::WriteParameter");
    if (ChangeParameter(tag))
        target = value;
}

AnsiString TDataBasis::ShowGlobalParameterTag(AnsiString caption, int tag) {
    DB_TRACE("TDataBasis::ShowGlobalParameterTag");
    bool hostShows = ShowGlobalParameterTag();
    // In global-parameter mode the caption stays plain.
    if (!fGlobalParameterMode && hostShows && !fGlobalParameterMap.empty()) {
        TGlobalParameter* p = GetGlobalParameterData(tag);
        if (p && p->GetEnabled())
            return LibraryText(214) + caption;
    }
    return caption;
}

void TDataBasis::ChangeToComboBoxGlobalParameter(TCell* cell, int tag) {
    DB_TRACE("TDataBasis::ChangeToComboBoxGlobalParameter");
    if (!cell || fGlobalParameterMap.empty())
        return;
    TGlobalParameter* p = GetGlobalParameterData(tag);
    if (!p || !p->GetEnabled())
        return;
    // Turns the cell into a kind-2 list holding texts 211 and 212.
    cell->Kind = 2;
    cell->Items.push_back(LibraryText(211));
    cell->Items.push_back(LibraryText(212));
    int value = p->GetValue();
    // A value that is neither keep nor change selects nothing and shows no text.
    bool known = value < static_cast<int>(cell->Items.size());
    cell->ItemIndex = known ? value : -1;
    cell->Text = known ? cell->Items[value] : AnsiString();
    // The raw value is stored even when it selects nothing.
    cell->AddObjectItemIndex(value);
}

} // namespace kavrin
