#include "monitor/options_port.h"

#include "monitor/app.h"
#include "res/resource.h"
#include "settings/server_settings.h"

#include <string>

namespace {

// The page's title for every page made in the process; the sheet reads it while it shows.
std::wstring& PageTitle()
{
    static std::wstring title;
    return title;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

DWORD ReadPortNumber(const wchar_t* text)
{
    while (IsBlank(*text)) {
        ++text;
    }
    DWORD number = 0;
    const wchar_t* digits = text;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        const DWORD digit = static_cast<DWORD>(*text - L'0');
        // A number that does not fit keeps the stored port, as a letter does.
        if (number > (0xFFFFFFFFu - digit) / 10) {
            return 0;
        }
        number = number * 10 + digit;
    }
    if (text == digits) {
        return 0;
    }
    while (IsBlank(*text)) {
        ++text;
    }
    return *text == L'\0' ? number : 0;
}

COptionsPort::COptionsPort() : CPropertyPage(IDD_CONNECTION)
{
    m_psp.dwFlags &= ~PSP_HASHELP;
    m_psp.dwFlags |= PSP_USETITLE;
    PageTitle() = theApp.LoadLocalString(IDS_PAGE_CONNECTION);
    m_psp.pszTitle = PageTitle().c_str();
}

BOOL COptionsPort::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetDlgItemTextW(m_hWnd, IDC_CONNECTION_INFO, theApp.LoadLocalString(IDS_CONNECTION_INFO));
    SetDlgItemTextW(m_hWnd, IDC_SERVER_LABEL, theApp.LoadLocalString(IDS_SERVER_LABEL));
    SetDlgItemTextW(m_hWnd, IDC_PORT_LABEL, theApp.LoadLocalString(IDS_ADMIN_PORT_LABEL));
    SetDlgItemTextW(m_hWnd, IDC_SERVER, theSettings.GetConnectHost().c_str());
    SetDlgItemInt(m_hWnd, IDC_ADMIN_PORT, theSettings.GetConnectPort(), TRUE);
    return TRUE;
}

BOOL COptionsPort::OnCmdMsg(UINT id, int code)
{
    if (code == EN_CHANGE && (id == IDC_SERVER || id == IDC_ADMIN_PORT)) {
        SetModified(TRUE);
        return TRUE;
    }
    return CPropertyPage::OnCmdMsg(id, code);
}

BOOL COptionsPort::OnApply()
{
    const std::wstring host = DlgItemText(m_hWnd, IDC_SERVER);
    // Wine's GetDlgItemInt takes "-5" and "12abc" for numbers; the field is read here.
    const DWORD port = ReadPortNumber(DlgItemText(m_hWnd, IDC_ADMIN_PORT).c_str());
    theSettings.SetConnectionType(ConnectionTypeRemote);
    theSettings.SetServer(host.c_str(), port);
    return CPropertyPage::OnApply();
}
