// The start-up page (ten text lines, label left, function text from x 150, none selectable) and
// the start-up colour scheme.
#include "ui/DispFrame.h"

#include "base/DispLog.h"

CENDRA_RESULT LoadStartUpPage(SDyraPage* page)
{
    if (!page) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "LoadStartUpPage");
        return ERR_INVALID_ARG;
    }
    // Only the fields below are written; FontSet, and of every element Diagram, Keys and the
    // picture placement, keep the host's values.
    page->PageNumber = 0;
    page->PrevPage = -1;
    page->NextPage = -1;
    page->ShowStatusbar = 0;
    page->ShowHeading = 0;
    page->BackgroundImage = nullptr;
    page->Heading = nullptr;
    page->ColorScheme = 0;
    for (uint16_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i) {
        SDyraAnzeigeelement& e = page->Elements[i];
        if (i >= 10) {
            e.Used = 0;
            continue;
        }
        e.Index = i;
        e.Used = 1;
        e.Top = int16_t(30 + 19 * i);
        e.Left = 10;
        e.Width = 230;
        e.Height = 18;
        e.FuncOffset = 150;
        e.Indent = 2;
        e.Style = 0;
        e.TransparentBackground = 0;
        e.Label = nullptr;
        e.FuncText = nullptr;
        e.Symbol = nullptr;
        e.BackgroundImage = nullptr;
        e.Value = 0;
        e.Min = 0;
        e.Max = 100;
        e.HasKeys = 0;
        e.NotSelectable = 1;
        e.NoKeyEvent = 0;
        e.FuncKind = 1;
        e.LabelVAlign = 16;
        e.LabelHAlign = 1;
        e.FuncVAlign = 16;
        e.FuncHAlign = 0;
    }
    return RET_OK;
}

CENDRA_RESULT LoadStartUpDisplayColor(SDyraDisplayColor* colors)
{
    if (!colors)
        return ERR_INVALID_ARG;
    auto set = [colors](int first, int last, SDyraColor c) {
        for (int i = first; i <= last; ++i)
            colors->Colors[i] = c;
    };
    // Colours 20 to 23 and 25 to 29 are not part of the start-up scheme and stay as they are.
    set(0, 0, {0, 0, 0, 0});
    set(1, 6, {10, 10, 10, 0});
    set(7, 8, {0, 0, 0, 0});
    set(9, 9, {0, 0, 15, 2});
    set(10, 10, {0, 0, 0, 0});
    set(11, 12, {15, 15, 15, 0});
    set(13, 13, {14, 14, 14, 0});
    set(14, 14, {4, 4, 4, 0});
    set(15, 16, {7, 7, 7, 0});
    set(17, 17, {10, 10, 10, 0});
    set(18, 18, {15, 0, 0, 0});
    set(19, 19, {10, 0, 0, 0});
    set(24, 24, {0, 0, 0, 0});
    return RET_OK;
}
