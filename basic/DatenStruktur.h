#pragma once
// The stored form of one data object: 40 fields that travel as one comma-text line, followed
// by the end marker "Ende".
#include <array>
#include <cstdint>

#include "basic/Export.h"

namespace kavrin {

class KAVRIN_EXPORT TDatenStrukturBasis {
public:
    virtual bool EqualsString(const AnsiString& field, const AnsiString& value) = 0;
    virtual bool EqualsInt(const AnsiString& field, int value) = 0;
    virtual bool EqualsTyp(const AnsiString& field, std::int16_t value) = 0;
    virtual bool EqualsBool(const AnsiString& field, bool value) = 0;
    virtual void Fill(const AnsiString& line) = 0;
    virtual AnsiString WriteDatensatz(const AnsiString& unused = {}) = 0;

protected:
    ~TDatenStrukturBasis() = default;
};

class KAVRIN_EXPORT TDatenStruktur : public TDatenStrukturBasis {
public:
    static constexpr int kItems = 40;

    TDatenStruktur() = default;
    TDatenStruktur(const TDatenStruktur&) = default;
    TDatenStruktur& operator=(const TDatenStruktur&) = default;
    virtual ~TDatenStruktur() = default;

    bool EqualsString(const AnsiString& field, const AnsiString& value) override;
    bool EqualsInt(const AnsiString& field, int value) override;
    bool EqualsTyp(const AnsiString& field, std::int16_t value) override;
    bool EqualsBool(const AnsiString& field, bool value) override;
    // Reads a line of at least 40 items; a shorter one throws E_DatenStruktur and changes nothing.
    void Fill(const AnsiString& line) override;
    AnsiString WriteDatensatz(const AnsiString& unused = {}) override;
    virtual AnsiString GetHeader(const AnsiString& unused = {});
    virtual AnsiString GetComment(const AnsiString& unused = {});

    bool operator==(const TDatenStruktur& other) const;

    std::int32_t Handle = 0;
    AnsiString Name;
    std::int16_t Typ = 0;
    std::int32_t Parent = 0;
    std::int32_t System = 0;
    std::int32_t Next = 0;
    std::array<std::int32_t, 19> Param{}; // Param1 .. Param19
    std::array<bool, 10> Bool{};          // Bool1 .. Bool10
    std::array<AnsiString, 5> String;     // String1 .. String5

    // Named access to the numbered fields (1-based, as in the field names).
    std::int32_t& ParamN(int n) { return Param.at(n - 1); }
    bool& BoolN(int n) { return Bool.at(n - 1); }
    AnsiString& StringN(int n) { return String.at(n - 1); }

private:
    std::int32_t* IntField(const AnsiString& field);
};

} // namespace kavrin
