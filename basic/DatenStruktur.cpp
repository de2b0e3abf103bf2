/*
 * Holds one data record of fixed fields: handles, type, name, 19 integer parameters, 10 flags and
 * 5 texts. Fill parses these from one comma-separated line. WriteDatensatz writes them back in the
 * same order with an end marker, and GetHeader gives the matching column names. The Equals methods
 * compare one field chosen by name, which lets record containers find and filter by field. An
 * unknown name throws E_DatenStruktur. operator== compares every field, which lets a container
 * tell a changed copy from an unchanged one.
 */
#include "basic/DatenStruktur.h"

#include <cerrno>
#include <cstdlib>

#include "basic/CommaText.h"
#include "basic/Exceptions.h"

namespace kavrin {

namespace {
// Throws, so the Equals methods never run past their end without a result.
[[noreturn]] void Unknown(const AnsiString& field) { throw E_DatenStruktur("Feld nicht vorhanden: " + field); }

// The class library's text-to-integer conversion; a text that is not an integer as a whole
// gives 0.
long long ToInt(const AnsiString& s) {
    // Only a whole-text integer within 32 bits counts. "12" and "-3" parse, while "12a", " 12" and
    // "3000000000" give 0. The whitespace test rejects the leading blanks that strtoll itself
    // would skip.
    if (s.empty())
        return 0;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX ||
        s.find_first_of(" \t\n\r\f\v") != AnsiString::npos)
        return 0;
    return v;
}

// "Paramnn" with nn from 1 to 19, and the like: the number, or 0.
int Numbered(const AnsiString& field, const char* prefix, int count) {
    // Accepts "Param1" to "Param19". "Param0", "Param07", "Param20" and a bare "Param" give 0. The
    // length test guarantees at least one digit before digits[0] is read.
    AnsiString p(prefix);
    if (field.size() <= p.size() || field.compare(0, p.size(), p) != 0)
        return 0;
    AnsiString digits = field.substr(p.size());
    if (digits[0] == '0' || digits.size() > 2)
        return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= count ? n : 0;
}
} // namespace

// Maps the integer field names to their members. Typ is not among them because it has 16 bits; an
// unknown name gives null.
std::int32_t* TDatenStruktur::IntField(const AnsiString& field) {
    if (field == "Handle")
        return &Handle;
    if (field == "Parent")
        return &Parent;
    if (field == "System")
        return &System;
    if (field == "Next")
        return &Next;
    if (int n = Numbered(field, "Param", 19))
        return &Param[n - 1];
    return nullptr;
}

bool TDatenStruktur::EqualsString(const AnsiString& field, const AnsiString& value) {
    if (field == "Name")
        return Name == value;
    if (int n = Numbered(field, "String", 5))
        return String[n - 1] == value;
    Unknown(field);
}

bool TDatenStruktur::EqualsInt(const AnsiString& field, int value) {
    // Typ is compared after widening to int, so 65535 never equals a negative Typ.
    if (field == "Typ")
        return static_cast<int>(Typ) == value;
    if (auto* f = IntField(field))
        return *f == value;
    Unknown(field);
}

bool TDatenStruktur::EqualsTyp(const AnsiString& field, std::int16_t value) {
    if (field == "Typ")
        return Typ == value;
    Unknown(field);
}

bool TDatenStruktur::EqualsBool(const AnsiString& field, bool value) {
    if (int n = Numbered(field, "Bool", 10))
        return Bool[n - 1] == value;
    Unknown(field);
}

// Fewer items than kItems throw, with handle and name in the message when present. Any items past
// the 40 read here are ignored.
void TDatenStruktur::Fill(const AnsiString& line) {
    std::vector<AnsiString> items = SplitCommaText(line);
    if (items.size() < static_cast<size_t>(kItems)) {
        AnsiString msg;
        if (!items.empty()) {
            msg = "TDatenStruktur::Fill(String Datensatz)\nHandle: " + items[0];
            if (items.size() >= 2)
                msg += "\nName  : " + items[1];
        }
        throw E_DatenStruktur(msg);
    }
    Handle = static_cast<std::int32_t>(ToInt(items[0]));
    // Older lines carry an empty name as a text of two double quotes.
    Name = items[1] == "\"\"" ? AnsiString() : items[1];
    // Only the low 16 bits are kept: 65537 gives 1, and 65535 gives -1.
    Typ = static_cast<std::int16_t>(static_cast<std::uint16_t>(ToInt(items[2]) & 0xFFFF));
    Parent = static_cast<std::int32_t>(ToInt(items[3]));
    System = static_cast<std::int32_t>(ToInt(items[4]));
    Next = static_cast<std::int32_t>(ToInt(items[5]));
    for (int i = 0; i < 19; ++i)
        Param[i] = static_cast<std::int32_t>(ToInt(items[6 + i]));
    for (int i = 0; i < 10; ++i)
        Bool[i] = items[25 + i] == "true" || items[25 + i] == "TRUE";
    for (int i = 0; i < 5; ++i)
        String[i] = items[35 + i];
}

// The item order matches Fill and GetHeader, with "Ende" appended as the last item.
AnsiString TDatenStruktur::WriteDatensatz(const AnsiString&) {
    std::vector<AnsiString> items;
    items.reserve(kItems + 1);
    items.push_back(std::to_string(Handle));
    items.push_back(Name);
    items.push_back(std::to_string(Typ));
    items.push_back(std::to_string(Parent));
    items.push_back(std::to_string(System));
    items.push_back(std::to_string(Next));
    for (auto p : Param)
        items.push_back(std::to_string(p));
    for (bool b : Bool)
        items.push_back(b ? "true" : "false");
    for (const auto& s : String)
        items.push_back(s);
    items.push_back("Ende");
    AnsiString line = JoinCommaText(items);
    // An empty name goes out as a quoted empty item, so that it reads back as empty.
    if (Name.empty()) {
        size_t comma = line.find(',');
        line.insert(comma + 1, "\"\"");
    }
    return line;
}

AnsiString TDatenStruktur::GetHeader(const AnsiString&) {
    std::vector<AnsiString> items{"#Handle", "Name", "Typ", "Parent", "System", "Next"};
    for (int i = 1; i <= 19; ++i)
        items.push_back("Param" + std::to_string(i));
    for (int i = 1; i <= 10; ++i)
        items.push_back("Bool" + std::to_string(i));
    for (int i = 1; i <= 5; ++i)
        items.push_back("String" + std::to_string(i));
    items.push_back("Endekennung");
    return JoinCommaText(items);
}

AnsiString TDatenStruktur::GetComment(const AnsiString&) { return "#Torvin"; }

// TDatenManager uses this to decide which records a filtered child hands back to its parent.
bool TDatenStruktur::operator==(const TDatenStruktur& o) const {
    return Handle == o.Handle && Name == o.Name && Typ == o.Typ && Parent == o.Parent && System == o.System &&
           Next == o.Next && Param == o.Param && Bool == o.Bool && String == o.String;
}

} // namespace kavrin
