/*
 * Converts between a list of strings and one line of comma text. JoinCommaText quotes only the
 * items that need it and doubles their quotes. SplitCommaText reads either a quoted item up to its
 * lone closing quote or a bare run up to a comma or blank, and skips blanks around each comma.
 */
#include "basic/CommaText.h"

namespace kavrin {

namespace {
// Code 0 is not a blank; only codes 1 to 32 are.
bool IsBlank(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

bool NeedsQuotes(const AnsiString& s) {
    for (char c : s)
        if (c == '"' || c == ',' || IsBlank(c))
            return true;
    return false;
}

// Example: a"b becomes "a""b", quotes included.
AnsiString Quoted(const AnsiString& s) {
    AnsiString out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}
} // namespace

AnsiString JoinCommaText(const std::vector<AnsiString>& items) {
    // Without this, one empty item would join to an empty text, which splits back to no items at
    // all.
    if (items.size() == 1 && items[0].empty())
        return "\"\"";
    AnsiString out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        // Empty items in longer lists stay unquoted, so {"", "a"} gives ",a".
        out += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
    }
    return out;
}

std::vector<AnsiString> SplitCommaText(const AnsiString& text) {
    std::vector<AnsiString> items;
    size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        AnsiString item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // Inside quotes, a doubled quote is one literal quote; an unclosed quote takes
                    // the rest of the text.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i; // the closing quote
                    break;
                }
                item += text[i++];
            }
        } else {
            // A blank also ends a bare item, and the next item starts after it, so "a b" splits
            // into a and b.
            while (i < n && text[i] != ',' && !IsBlank(text[i]))
                item += text[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && text[i] == ',') {
            ++i;
            skipBlanks();
            // Example: "a," gives the items a and empty.
            if (i >= n)
                items.emplace_back(); // a trailing comma ends with an empty item
        }
    }
    return items;
}

} // namespace kavrin
