/*
 * Draws text-aligned static controls with transparent text on the stock null brush, so the parent
 * dialog's background shows through.
 */
#include "monitor/back_color.h"

HBRUSH CBackColor::CtlColor(HDC dc, UINT nCtlColor)
{
    if (nCtlColor != CTLCOLOR_STATIC && nCtlColor != CTLCOLOR_BTN) {
        return nullptr;
    }
    const LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
    if (!(style & SS_NOTIFY)) {
        SetWindowLongW(m_hWnd, GWL_STYLE, style | SS_NOTIFY);
    }
    // The low style byte holds the static's kind.
    switch (style & 0xFF) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
        SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    default:
        return nullptr;
    }
}
