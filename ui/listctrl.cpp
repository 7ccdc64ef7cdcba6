/*
 * Thin wrappers over list-view messages sent to m_hWnd. Each fills an LVCOLUMNW or LVITEMW on the
 * stack, points its text field at the caller's string, and converts the message's result. The
 * const_casts are needed because these structures declare their text pointers non-const.
 */
#include "ui/listctrl.h"

int CListCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width)
{
    LVCOLUMNW description = {};
    description.mask = LVCF_FMT | LVCF_TEXT;
    description.fmt = format;
    description.pszText = const_cast<wchar_t*>(heading);
    // A width of -1 leaves LVCF_WIDTH unset, so the control keeps its own default width.
    if (width != -1) {
        description.mask |= LVCF_WIDTH;
        description.cx = width;
    }
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                           reinterpret_cast<LPARAM>(&description)));
}

// mask chooses which of the fields below the control reads; it ignores the rest.
int CListCtrl::InsertItem(UINT mask, int item, const wchar_t* text, UINT state, UINT stateMask, int image,
                          LPARAM param)
{
    LVITEMW description = {};
    description.mask = mask;
    description.iItem = item;
    description.pszText = const_cast<wchar_t*>(text);
    description.state = state;
    description.stateMask = stateMask;
    description.iImage = image;
    description.lParam = param;
    return static_cast<int>(
        ::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&description)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const wchar_t* text)
{
    // For LVM_SETITEMTEXTW the item index travels in wParam; only iSubItem and pszText of the
    // structure are filled.
    LVITEMW description = {};
    description.iSubItem = subItem;
    description.pszText = const_cast<wchar_t*>(text);
    return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                                            reinterpret_cast<LPARAM>(&description)));
}

std::wstring CListCtrl::GetItemText(int item, int subItem) const
{
    // Doubles the buffer until the text fits with room to spare.
    std::wstring text(256, L'\0');
    // The message returns the number of characters copied, not counting the terminator. A
    // truncated text therefore returns cchTextMax - 1.
    for (;;) {
        LVITEMW description = {};
        description.iSubItem = subItem;
        description.pszText = &text[0];
        description.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(::SendMessageW(
            m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&description)));
        // Example: a 300-character text with a 256-character buffer returns 255. Because 256 is
        // not less than 256, the buffer grows to 512. The next call returns 300, and 301 < 512, so
        // the text is kept. A text of exactly 255 characters cannot be told from a truncated one,
        // so it costs one extra round.
        if (length + 1 < text.size()) {
            // Drops the terminator and the unused tail of the buffer.
            text.resize(length);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

HIMAGELIST CListCtrl::SetImageList(HIMAGELIST list, int imageListType)
{
    // The previous list is returned to the caller, who decides what becomes of it.
    return reinterpret_cast<HIMAGELIST>(::SendMessageW(
        m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(imageListType), reinterpret_cast<LPARAM>(list)));
}

BOOL CListCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0));
}
