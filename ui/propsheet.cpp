/*
 * Builds modal property sheets from CPropertyPage objects. Each page fills a PROPSHEETPAGEW whose
 * lParam points back at the page object. DoModal copies these descriptions into an array and
 * passes it to PropertySheetW. On WM_INITDIALOG, PageProc subclasses each page's dialog window,
 * binding it to its object; from then on UiWindowProc routes the page's messages to that object.
 * PSN_APPLY notifications reach OnNotify and are answered from OnApply.
 */
#include "ui/propsheet.h"

#include "ui/app.h"

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId), m_psp()
{
    m_psp.dwSize = sizeof(m_psp);
    m_psp.dwFlags = PSP_DEFAULT;
    // This is the same module that DoModal puts in the sheet header, so the page template is
    // loaded from it.
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
    m_psp.pfnDlgProc = PageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

void CPropertyPage::SetModified(BOOL changed)
{
    // A page's parent is the sheet window. Without a parent, nothing is sent.
    const HWND sheet = ::GetParent(m_hWnd);
    if (sheet) {
        ::SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
}

BOOL CPropertyPage::OnApply()
{
    return TRUE;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // PSN_APPLY is a negative constant, while NMHDR::code is unsigned; the cast makes the
    // comparison exact.
    if (header->code != static_cast<UINT>(PSN_APPLY)) {
        return CDialog::OnNotify(wParam, lParam, result);
    }
    // A page procedure answers through DWLP_MSGRESULT; the subclassed page returns it too.
    *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, *result);
    return TRUE;
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // After subclassing, UiWindowProc sees every message first. Whatever it passes on arrives here
    // and gets FALSE, leaving the default dialog handling.
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    // lParam is the sheet's copy of the page description, which carries the object.
    const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* page = reinterpret_cast<CPropertyPage*>(description->lParam);
    // SubclassWindow fails when the object already holds a window or the window is already bound.
    // The page then gets no handlers.
    if (!page || !page->SubclassWindow(window)) {
        return FALSE;
    }
    // An exception must not cross the dialog callback, so it is treated as FALSE.
    try {
        return page->OnInitDialog();
    } catch (...) {
        return FALSE;
    }
}

// A null caption is stored as an empty string, so c_str() in DoModal always has a valid pointer.
CPropertySheet::CPropertySheet(const wchar_t* caption, CWnd* parent, UINT selectPage)
    : m_caption(caption ? caption : L""), m_pParentWnd(parent), m_nStartPage(selectPage)
{
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
}

INT_PTR CPropertySheet::DoModal()
{
    // With no pages, DoModal returns -1 without showing anything.
    if (m_pages.empty()) {
        return -1;
    }
    // The descriptions are copied when DoModal starts, so changes to m_psp made after that do not
    // reach this sheet.
    std::vector<PROPSHEETPAGEW> pages;
    for (CPropertyPage* page : m_pages) {
        pages.push_back(page->m_psp);
    }
    // The owner is the explicit parent, else the application's main window, else none.
    HWND owner = nullptr;
    if (m_pParentWnd) {
        owner = m_pParentWnd->m_hWnd;
    } else if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) {
        owner = app->m_pMainWnd->m_hWnd;
    }

    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.hInstance = AfxGetResourceHandle();
    header.pszCaption = m_caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = m_nStartPage;
    header.ppsp = pages.data();
    // The sheet creates a tab control, so the common control classes must be registered before
    // PropertySheetW runs.
    EnsureCommonControls();
    return ::PropertySheetW(&header);
}
