#ifndef UI_PROPSHEET_H
#define UI_PROPSHEET_H

#include "ui/dialog.h"

#include <commctrl.h>

#include <string>
#include <vector>

// One page of a property sheet, made from a child dialog template. Its description m_psp
// may be adjusted before the sheet is shown (flags such as PSP_USETITLE, pszTitle).
class CPropertyPage : public CDialog
{
public:
    explicit CPropertyPage(UINT templateId);

    // Tells the sheet whether the page holds changes: Apply becomes available or not.
    void SetModified(BOOL changed = TRUE);
    // OK and Apply: TRUE accepts the page, FALSE keeps the sheet open on it.
    virtual BOOL OnApply();

    PROPSHEETPAGEW m_psp;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// A modal property sheet with OK, Cancel and Apply.
class CPropertySheet
{
public:
    // parent null: the application's main window owns the sheet.
    explicit CPropertySheet(const wchar_t* caption, CWnd* parent = nullptr, UINT selectPage = 0);
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;

    // The page stays the caller's; it must outlive DoModal.
    void AddPage(CPropertyPage* page);
    // Shows the sheet and returns when it is closed: PropertySheetW's result (1 or more when
    // a page was applied, 0 when none was, -1 on failure).
    INT_PTR DoModal();

private:
    std::wstring m_caption;
    CWnd* m_pParentWnd;
    UINT m_nStartPage;
    std::vector<CPropertyPage*> m_pages;
};

#endif
