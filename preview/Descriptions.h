/*
 * These are plain value records describing a preview image and a preview button. Each field is
 * public and also has a getter and a setter. String getters return copies, and the setters take
 * their argument by value and move it in. Assign replaces the whole record at once.
 */
#pragma once
// The description records of a preview surface and of its buttons. Clients fill them with
// the setters and pass them by value; the field order, widths and defaults are part of the
// library's interface. Both rectangles hold left, top, width and height (the third member is
// the width, the fourth the height). Bitmap is a reference to the client's picture: the
// records neither copy nor free it.
#include <cstdint>
#include <string>

#include "preview/Paint.h"

// Only a forward declaration is needed here, because the records hold nothing but a pointer to the
// picture.
class QImage;

namespace marvok {

// The members follow the Windows RECT names. The defaulted == compares all four members one by
// one.
struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const tagRECT&) const = default;
};

using TBitmapRef = const QImage*;

// Default visibility exports the class even when the library is built with hidden symbols.
class __attribute__((visibility("default"))) TImageData {
public:
    bool GetEnabled() const { return Enabled; }
    bool GetMultiSelect() const { return MultiSelect; }
    bool GetTransparent() const { return Transparent; }
    bool GetShowHint() const { return ShowHint; }
    TBitmapRef GetBitmap() const { return Bitmap; }
    int32_t GetLParam() const { return LParam; }
    tagRECT GetImageRect() const { return ImageRect; }
    std::string GetPathFileName() const { return PathFileName; }
    std::string GetHint() const { return Hint; }
    void SetEnabled(bool v) { Enabled = v; }
    void SetMultiSelect(bool v) { MultiSelect = v; }
    void SetTransparent(bool v) { Transparent = v; }
    void SetShowHint(bool v) { ShowHint = v; }
    void SetBitmap(TBitmapRef v) { Bitmap = v; }
    void SetLParam(int32_t v) { LParam = v; }
    void SetImageRect(tagRECT v) { ImageRect = v; }
    void SetPathFileName(std::string v) { PathFileName = std::move(v); }
    void SetHint(std::string v) { Hint = std::move(v); }
    // The argument is a copy that is moved in, so every field is replaced, including the Bitmap
    // pointer. a.Assign(a) leaves the record as it was.
    void Assign(TImageData other) { *this = std::move(other); }

    bool Enabled = true;
    bool MultiSelect = false;
    bool Transparent = true;
    bool ShowHint = false;
    TBitmapRef Bitmap = nullptr;
    int32_t LParam = 0;
    // This starts as four -1 values, not the zeros of a default tagRECT.
    tagRECT ImageRect{-1, -1, -1, -1};
    std::string PathFileName; // file-system bytes
    std::string Hint;         // Windows-1252
};

// This follows the same pattern as TImageData, with selection, shading, priority and glyph fields
// added.
class __attribute__((visibility("default"))) TButtonData {
public:
    bool GetEnabled() const { return Enabled; }
    bool GetSelected() const { return Selected; }
    bool GetShade() const { return Shade; }
    bool GetShowHint() const { return ShowHint; }
    bool GetShowSelected() const { return ShowSelected; }
    bool GetTransparent() const { return Transparent; }
    TBitmapRef GetBitmap() const { return Bitmap; }
    int32_t GetNumberOfGlyphs() const { return NumberOfGlyphs; }
    int32_t GetGlyphNumber() const { return GlyphNumber; }
    int32_t GetPriority() const { return Priority; }
    int32_t GetShadeValue() const { return ShadeValue; }
    int32_t GetLParam() const { return LParam; }
    tagRECT GetButtonRect() const { return ButtonRect; }
    std::string GetGlyphName() const { return GlyphName; }
    std::string GetHint() const { return Hint; }
    void SetEnabled(bool v) { Enabled = v; }
    void SetSelected(bool v) { Selected = v; }
    void SetShade(bool v) { Shade = v; }
    void SetShowHint(bool v) { ShowHint = v; }
    void SetShowSelected(bool v) { ShowSelected = v; }
    void SetTransparent(bool v) { Transparent = v; }
    void SetBitmap(TBitmapRef v) { Bitmap = v; }
    void SetNumberOfGlyphs(int32_t v) { NumberOfGlyphs = v; }
    void SetGlyphNumber(int32_t v) { GlyphNumber = v; }
    void SetPriority(int32_t v) { Priority = v; }
    void SetShadeValue(int32_t v) { ShadeValue = v; }
    void SetLParam(int32_t v) { LParam = v; }
    void SetButtonRect(tagRECT v) { ButtonRect = v; }
    void SetGlyphName(std::string v) { GlyphName = std::move(v); }
    void SetHint(std::string v) { Hint = std::move(v); }
    // Like TImageData::Assign, this replaces every field with the argument's copy.
    void Assign(TButtonData other) { *this = std::move(other); }

    bool Enabled = true;
    bool Selected = false;
    bool Shade = false;
    bool ShowHint = false;
    bool ShowSelected = true;
    bool Transparent = true;
    TBitmapRef Bitmap = nullptr;
    int32_t NumberOfGlyphs = 0;
    int32_t GlyphNumber = -1;
    int32_t Priority = -1;
    int32_t ShadeValue = -32;
    int32_t LParam = 0;
    // Like ImageRect, this starts as four -1 values.
    tagRECT ButtonRect{-1, -1, -1, -1};
    std::string GlyphName; // file-system bytes
    std::string Hint;      // Windows-1252
};

} // namespace marvok
