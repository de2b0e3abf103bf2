#pragma once
// IPv4 addresses and net masks, kept as dotted text and as a 32-bit number at once, with the
// message of the last failed conversion. TIpProperty is the dotted-quad converter that the
// value classes and the IP dialogs share.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace anvira {

// Raised by TIpProperty::SetAsString for a text that is no IPv4 address.
class EIpPropertyError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// Dotted-quad converter. The text is cut at its first three dots into four parts; each part is
// a decimal number 0..255, blanks around it allowed (a masked IP edit pads its groups with
// blanks, e.g. "192.168.  1.  2"). Anything else raises EIpPropertyError with
// "Zeichenkette %s ergibt keine gültige IP." (the whole given text in place of %s).
class TIpProperty {
public:
    // Converts text; on failure raises and keeps the previous value.
    void SetAsString(const std::string& text);
    // The value as "%d.%d.%d.%d", without leading zeros or blanks.
    std::string AsString() const;

    void SetAsDWord(uint32_t value) { value_ = value; }
    // First octet in the most significant byte.
    uint32_t AsDWord() const { return value_; }

    // The message SetAsString raises for text.
    static std::string InvalidTextMessage(const std::string& text);

private:
    uint32_t value_ = 0;
};

class TIpAddressBase {
public:
    TIpAddressBase() = default;
    virtual ~TIpAddressBase() = default;
    TIpAddressBase(const TIpAddressBase&) = default;
    TIpAddressBase& operator=(const TIpAddressBase&) = default;

    // Sets the text from value ("%d.%d.%d.%d"); never fails.
    virtual bool ValueToText(uint32_t value);
    // Converts text: on success value and normalised text are set; on failure the error text
    // is set and value and text stay as they were. Returns the success.
    virtual bool TextToValue(const std::string& text);
    // Stores the text unchanged, then converts it; a failure leaves the rejected text stored
    // together with the previous value.
    virtual bool SetText(const std::string& text);
    // Stores the value, then sets the text from it.
    virtual bool SetValue(uint32_t value);

    bool GetText(std::string& text) const { text = text_; return true; }
    bool GetValue(uint32_t& value) const { value = value_; return true; }
    // The message of the last failed conversion; a later success does not clear it.
    const std::string& GetErrorText() const { return errorText_; }

    const std::string& Text() const { return text_; }
    uint32_t Value() const { return value_; }

private:
    std::string text_;
    uint32_t value_ = 0;
    std::string errorText_;
};

class TIpAddress : public TIpAddressBase {};

// Converted like an address; nothing checks that the mask bits are contiguous.
class TNetMask : public TIpAddressBase {};

} // namespace anvira
