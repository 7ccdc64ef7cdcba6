#include "monitor/app.h"

#include "monitor/options_port.h"
#include "monitor/status_dialog.h"
#include "net/winsock.h"
#include "res/resource.h"
#include "settings/oem.h"
#include "settings/server_settings.h"
#include "ui/frame.h"

namespace {

const BYTE kGerman = 7;
// Fixed texts: neither converted nor localised.
const wchar_t kProductTitle[] = L"Orbenta Monitor";
const wchar_t kSettingsCaption[] = L"Orbenta Monitor Settings";

} // namespace

CPavixApp theApp;

CPavixApp::CPavixApp() : m_pStatusDlg(nullptr), m_pHiddenFrame(nullptr), m_language(kGerman), m_szTitle() {}

BOOL CPavixApp::InitInstance()
{
    if (LoadOemLibrary(m_hInstance, 1) != 0) {
        return FALSE;
    }
    m_sysUtil.m_hModule = m_hInstance;
    ChooseLanguage();
    theSettings.ReadServerKey();
    theSettings.ReadAll();
    if (StartWinsock() != 1) {
        MessageBoxW(nullptr, LoadLocalString(IDS_WINSOCK_INIT_FAILED), kProductTitle, MB_ICONHAND);
        return FALSE;
    }
    lstrcpynW(m_szTitle, kProductTitle, sizeof(m_szTitle) / sizeof(m_szTitle[0]));
    ConvertString(m_szTitle, sizeof(m_szTitle) / sizeof(m_szTitle[0]));
    if (ActivatePreviousInstance(m_szTitle) != 1) {
        return FALSE;
    }

    m_pHiddenFrame = new CFrameWnd;
    m_pHiddenFrame->Create(nullptr, m_szTitle, WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault);
    m_pMainWnd = m_pHiddenFrame;
    // The frame owns the modeless dialog: it lies above the frame and goes before it.
    m_pStatusDlg = new CPavixDlg(nullptr);
    m_pStatusDlg->Create(IDD_STATUS, m_pHiddenFrame);
    return TRUE;
}

int CPavixApp::ActivatePreviousInstance(const wchar_t* title)
{
    HWND found = FindWindowW(nullptr, title);
    if (!found) {
        return 1;
    }
    HWND popup = GetLastActivePopup(found);
    SetForegroundWindow(found);
    if (!IsWindowVisible(found) || IsIconic(found)) {
        ::ShowWindow(found, SW_SHOWNORMAL);
    }
    if (popup != found) {
        SetForegroundWindow(popup);
    }
    return 0;
}

BOOL CPavixApp::OnCmdMsg(UINT id, int code)
{
    if (code == 0 && id == ID_SETTINGS) {
        OnSettings();
        return TRUE;
    }
    if (code == 0 && id == ID_QUIT) {
        OnQuit();
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id, code);
}

void CPavixApp::WinHelp(DWORD_PTR, UINT) {}

void CPavixApp::OnSettings()
{
    ChooseLanguage();
    CPropertySheet sheet(kSettingsCaption, nullptr, 0);
    COptionsPort page;
    sheet.AddPage(&page);
    sheet.DoModal();
    DisconnectServer();
}

void CPavixApp::DisconnectServer()
{
    if (m_pStatusDlg) {
        m_pStatusDlg->Disconnect(nullptr, false, nullptr);
    }
}

void CPavixApp::OnQuit()
{
    if (m_pMainWnd) {
        m_pMainWnd->PostMessage(WM_CLOSE);
    }
}

int CPavixApp::ExitInstance()
{
    if (m_pStatusDlg) {
        try {
            m_pStatusDlg->DestroyWindow();
            // A worker stuck in a connect past the dialog's wait still touches the dialog;
            // it is left to the end of the process then.
            if (m_pStatusDlg->CanBeFreed()) {
                delete m_pStatusDlg;
            }
            m_pStatusDlg = nullptr;
        } catch (...) {
            // Nothing more can be done for the dialog at exit; WinSock is stopped all the same.
        }
    }
    StopWinsock();
    return CWinApp::ExitInstance();
}
