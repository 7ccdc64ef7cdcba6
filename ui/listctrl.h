#ifndef UI_LISTCTRL_H
#define UI_LISTCTRL_H

#include "ui/wnd.h"

#include <commctrl.h>

#include <string>

// A list-view control bound to a dialog's control (DDX_Control).
class CListCtrl : public CWnd
{
public:
    // Returns the new column's index, -1 on failure.
    int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1);
    // Returns the new item's index, -1 on failure.
    int InsertItem(UINT mask, int item, const wchar_t* text, UINT state, UINT stateMask, int image,
                   LPARAM param);
    BOOL SetItemText(int item, int subItem, const wchar_t* text);
    std::wstring GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    // imageListType: LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE; returns the previous list.
    HIMAGELIST SetImageList(HIMAGELIST list, int imageListType);
    BOOL DeleteAllItems();
};

#endif
