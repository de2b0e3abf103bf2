/*
 * TDataBasis is the abstract base of objects held by a host window, and it reaches everything
 * outside itself by messages to that window: the handle manager, other objects by handle, deletion
 * and data transport. The constructor either checks an explicit handle against the manager or
 * draws a new one, and KonvertHandle later renumbers the own, parent and system handles together.
 * Global parameters live in a tag map that owns its entries; their values decide whether
 * WriteParameter stores a value and how the row builders label and fill grid rows. Failures are
 * thrown as E_DataBasis through Raise.
 */
#pragma once
// The base of every object of a host's project tree: handle, parent and system handles, name
// and position id, the host window it asks for everything beyond itself, its global
// parameters, the row builders of the property grid and its comma-text persistence.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "basic/DatenManager.h"
#include "basic/DatenStruktur.h"
#include "basic/EibHandle.h"
#include "basic/Export.h"
#include "basic/GlobalParameter.h"
#include "basic/HostProtocol.h"
#include "basic/rendal/Rendal.h"

namespace kavrin {

using Datentyp = std::int16_t;
using rendal::TCell;
using rendal::TComboBox;
using rendal::TComboWert;
using rendal::TDrawGridSE;
using rendal::TImageList;
using rendal::TListView;
using rendal::TSpinEdit;
using TRecordMap = std::map<int, TDatenStruktur>;
using TRecordContainer = TDatenManager<TDatenStruktur>;

// The two values behind the yes/on/enable/telegram rows.
struct T_DB_EnumDataBasis {
    enum TEnumBool : int { ebFalse = 0, ebTrue = 1 };
};

class KAVRIN_EXPORT TDataBasis {
public:
    // Handle 0 draws a new handle from the manager. Throws E_DataBasis when the host has no handle
    // manager, when an explicit handle is out of range or held by a live object outside the paste
    // renumbering case, or when the manager returns a negative handle.
    TDataBasis(platform::HWND hostWindow, int systemHandle, int parentHandle, AnsiString name, int handle);

    // The operations in their fixed order.
    virtual int GetQuickHelpIndexOffset() const = 0;
    // Deletes every global parameter still in the map.
    virtual ~TDataBasis();
    // These four only set the flags read by IsPrinting and InGlobalParameterMode.
    virtual void BeginPrinting();
    virtual void EndPrinting();
    virtual void BeginGlobalParameter();
    virtual void EndGlobalParameter();
    // With withPosition and a position id of 1 or more, the id is prefixed: id 3 and name Lamp
    // give "[3] Lamp"; id 0 gives just the name.
    virtual AnsiString GetName(bool withPosition) const;
    // The base returns 10.
    virtual int GetHelpIndex();
    virtual Datentyp GetDatentyp() = 0;
    virtual int ListStyle() = 0;
    virtual int ClassOperation() = 0; // for derived classes; the library never calls it
    virtual bool AllowChild(int type) = 0;
    virtual void SetName(const AnsiString name);
    virtual void SetParentHandle(const int handle);
    virtual int GetParentHandle() const;
    virtual platform::HWND GetMainHandle();
    // Maps all three handles through the manager or none, with zero parent and system handles
    // staying zero. Returns false for a null manager, an unmapped handle, or a target handle held
    // by another live object.
    virtual bool KonvertHandle(TEibHandle* manager);
    virtual bool AllowDelete();
    virtual int AddObjekt2NeededList(int);
    virtual bool IsVisible();
    virtual void UpdateGrid(TDrawGridSE*, TListView*);
    virtual void Write(TDatenStruktur& record);
    virtual void SetPosId(int posId);
    virtual void SetPosId(TDataBasis* other);
    virtual int GetPosId() const;
    virtual bool DatenAbgleich(bool, bool);
    // The base answers only for its own handle and gives nullptr for any other.
    virtual TDataBasis* GetPointerFromHandle(int handle);
    virtual int DeleteDBEntry();
    // Asks the host to delete this object; raises before sending if the parent or system handle
    // does not fit in 16 bits.
    virtual int DeleteDS();
    virtual bool RemoveLink(TDataBasis*);
    virtual bool AllowLink(TDataBasis*);
    // False for a null object; otherwise AllowChild decides by the other object's type.
    virtual bool AllowDrop(TDataBasis* other);
    virtual void Drop(TDataBasis*);
    virtual bool SetLink(TDataBasis*);
    virtual bool HasMember(bool);
    virtual TDataBasis* GetMember(int, bool);
    virtual void BuildInfoWindow(TDrawGridSE* grid, TListView* list, bool, int, int);
    virtual void InitFromDB(TDatenStruktur& record);
    virtual bool AllowIdMove();
    virtual bool AllowNameEdit();
    virtual bool Einfuegen(TRecordMap& records);
    virtual bool QuorImport(TRecordMap& records, bool);
    // The host receives b in Value1 and a in Value2, swapped against the parameter order, and c in
    // Value3.
    virtual bool ModifyObject(int a, int b, int c, bool flag);
    virtual bool Paste(TRecordContainer* container, AnsiString&);
    virtual bool Reset(AnsiString&);
    virtual bool Import(TRecordContainer* container, bool, bool, AnsiString&, int handle);
    // Reads the same fPosId as GetPosId; SetSpeicherPosition goes through the virtual SetPosId.
    virtual int GetSpeicherPosition();
    virtual void SetSpeicherPosition(int position);
    virtual bool GlobalParameterEnabled();
    // False when the tag has no parameter; the value is set only when it differs.
    virtual bool SetGlobalParameterValue(int tag, tagEnumGlobalParameterValue value);
    // Takes the low byte of the combo's ItemIndex as the value and passes it on to the tag's
    // dependents.
    virtual bool SetGlobalParameterValue(int tag, TComboBox* combo);
    // True as soon as any parameter holds gpvAendern.
    virtual bool ChangeGlobalParameter();
    virtual bool WriteGlobalParameter(TRecordContainer*, TDatenStruktur*, AnsiString&);

    // Copies only handle, parent handle, name and the two kept ints; system handle, host window,
    // position id and the parameter map stay as they were.
    TDataBasis& operator=(const TDataBasis& other);
    // A copy would hold the same parameter pointers, which each destructor deletes.
    TDataBasis(const TDataBasis&) = delete;

    int GetHandle() const { return fHandle; }
    int GetSystemHandle() const { return fSystemHandle; }
    bool IsPrinting() const { return fPrinting; }
    bool InGlobalParameterMode() const { return fGlobalParameterMode; }

    int CountChild();
    int GetFirstChild();
    int GetNextChild();
    int DeleteDBDatensatz(int);

    // Host messages that are nothing but one message.
    TDataBasis* GetDataPointerFromHandle(int handle);
    // The host fills result with objects of the type, starting from start; true when it answers
    // nonzero.
    bool GetPointerFromDatentyp(Datentyp type, std::list<TDataBasis*>& result, TDataBasis* start);
    platform::LRESULT GetDatensatz(int wParam, int lParam);

    // Persistence helpers.
    TDatenStruktur* GetNewNebenDatensatz(TDatenStruktur& record);
    static int MakeDoubleToInt(double value, int decimals);
    static double MakeIntToDouble(int value, int decimals);

    // Global parameters.
    bool InsertGlobalParameterDataIntoMap(int tag, TGlobalParameter* parameter);
    TGlobalParameter* GetGlobalParameterData(int tag);
    void ClearGlobalParameterMap();
    // Sets each listed dependent, but not the tag itself, to the value. Dependents of dependents
    // are not followed.
    bool SetGlobalParameterDependenciesToValue(int tag, tagEnumGlobalParameterValue value);
    // True only for an existing, enabled parameter whose value is gpvAendern.
    bool ChangeParameter(int tag);
    // Each overload writes the target only when ChangeParameter allows it; otherwise the target
    // keeps its value.
    void WriteParameter(int& target, int value, int tag);
    void WriteParameter(AnsiString& target, AnsiString value, int tag);
    void WriteParameter(bool& target, bool value, int tag);
    bool ShowGlobalParameterTag();
    // Prefixes library text 214 when not in global-parameter mode, the host asks for tags, and the
    // tag's parameter is enabled.
    AnsiString ShowGlobalParameterTag(AnsiString caption, int tag);
    void ChangeToComboBoxGlobalParameter(TCell* cell, int tag);

    // Row builders of the property grid.
    void AddRowComboBox(TDrawGridSE* grid, AnsiString caption, int tag, std::vector<TComboWert>& values,
                        int selected, int helpIndex, bool grow);
    void AddRowComboBox(TDrawGridSE* grid, AnsiString caption, int tag, const std::vector<AnsiString>* texts,
                        int selectedIndex, int helpIndex, bool grow);
    void AddRowComboBoxImage(TDrawGridSE* grid, AnsiString caption, int tag, std::vector<TComboWert>& values,
                             const TImageList* pictures, bool, bool, int selected, int helpIndex, bool grow);
    void AddRowComboBoxYes(TDrawGridSE* grid, AnsiString caption, int tag, T_DB_EnumDataBasis::TEnumBool value,
                           int helpIndex, bool grow);
    void AddRowComboBoxOn(TDrawGridSE* grid, AnsiString caption, int tag, T_DB_EnumDataBasis::TEnumBool value,
                          int helpIndex, bool grow);
    void AddRowComboBoxEnable(TDrawGridSE* grid, AnsiString caption, int tag, T_DB_EnumDataBasis::TEnumBool value,
                              int helpIndex, bool grow);
    void AddRowComboBoxTelegram(TDrawGridSE* grid, AnsiString caption, int tag, T_DB_EnumDataBasis::TEnumBool value,
                                int helpIndex, bool grow);
    void AddRowComboBoxYesList(TDrawGridSE* grid, AnsiString caption, int tag, int value, int helpIndex, bool grow);
    void AddRowComboBoxTelegramList(TDrawGridSE* grid, AnsiString caption, int tag, int value, int helpIndex,
                                    bool grow);
    void AddRowComboBoxOnList(TDrawGridSE* grid, AnsiString caption, int tag, T_DB_EnumDataBasis::TEnumBool value,
                              int helpIndex, bool grow);
    void AddRowComboBoxEnableList(TDrawGridSE* grid, AnsiString caption, int tag,
                                  T_DB_EnumDataBasis::TEnumBool value, int helpIndex, bool grow);
    void AddRowEditFeld(TDrawGridSE* grid, AnsiString caption, int tag, AnsiString text, int helpIndex, bool grow,
                        int editParameter);
    void AddRowEllipse(TDrawGridSE* grid, AnsiString caption, int tag, AnsiString text, int helpIndex, bool grow);
    void AddRowSpinEdit(TDrawGridSE* grid, AnsiString caption, int tag, int minimum, int maximum, int increment,
                        int value, int helpIndex, bool grow);
    void AddRowSpinEditComma(TDrawGridSE* grid, AnsiString caption, int tag, double minimum, double maximum,
                             int increment, double value, int decimals, int helpIndex, bool grow);
    void AddRowTextFeld(TDrawGridSE* grid, AnsiString caption, int tag, AnsiString text, int helpIndex, bool grow);
    void AddRowCaption(TDrawGridSE* grid, int tag, AnsiString caption, AnsiString text,
                       TCell::TEnumGroupTitleState state, bool grow);
    bool ChangeGroupTitleState(TCell::TEnumGroupTitleState& state);
    bool SetValidSpinEditPosition(TSpinEdit* spin);

    // Passed along with every E_DataBasis that Raise throws.
    AnsiString fExceptionLog = "0";

protected:
    bool fPrinting = false;
    bool fGlobalParameterMode = false;
    int fKept1 = 0;
    // Set by the constructor, then changed only by KonvertHandle and operator=.
    int fHandle = 0;
    int fParentHandle = 0;
    // Zero means none, and KonvertHandle keeps it zero.
    int fSystemHandle = 0;
    int fKept2 = 0;
    AnsiString fName;
    int fPosId = 0;
    // The window that receives every host message.
    platform::HWND fMainHandle = 0;
    bool fFlag1 = false, fFlag2 = false;
    // Owns its values: replaced entries and all entries at destruction are deleted.
    std::map<int, TGlobalParameter*> fGlobalParameterMap;

    platform::LRESULT SendToHost(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
    // Raises when the host answers with no manager, so callers get a usable pointer.
    TEibHandle* AskHandleManager(int line);
    int NewHandleFrom(TEibHandle* manager, int line);
    // wParam of two handles in 16 bits each; a handle that does not fit raises E_DataBasis 8.
    platform::WPARAM PackHandles(int low, int high, int line);
    // Never returns, so code after a failed check runs only on success.
    [[noreturn]] void Raise(int number, const AnsiString& comment, int line) const;

private:
    // The common steps of the row builders.
    int RowHelpIndex(int helpIndex, int tag) const;
    void BeginRow(TDrawGridSE* grid, bool grow);
    void PutCaption(TDrawGridSE* grid, const AnsiString& caption, int tag, int help);
    void PutGlobalColumn(TDrawGridSE* grid, int tag, int help);
    // A row's caption and its value cell, cleared and tagged, to fill.
    void BeginValueRow(TDrawGridSE* grid, const AnsiString& caption, int tag, int help, bool grow, TCell& cell);
    // The filled value cell into column 1 and, in global-parameter mode, the global column.
    void PutValueCell(TDrawGridSE* grid, TCell& cell, int help);
    void AddFixedTwoValued(TDrawGridSE* grid, const AnsiString& caption, int tag, int value, int helpIndex, bool grow,
                           int text0, int text1);
    void AddValueList(TDrawGridSE* grid, const AnsiString& caption, int tag, int value, int helpIndex, bool grow,
                      int textFirst, int valueFirst, int textSecond, int valueSecond);
};

} // namespace kavrin
