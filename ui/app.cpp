/*
 * A global g_app pointer holds the application object in force. Each CWinApp constructor saves the
 * previous value and installs itself, and the destructor restores it only while still current.
 * AfxGetApp and AfxGetResourceHandle read g_app. AfxWinMain sets the instance and show command,
 * runs InitInstance, then runs Run. Run offers each message to PreTranslateMessage before
 * translating and dispatching it, and stores WM_QUIT's code for ExitInstance.
 */
#include "ui/app.h"

#include "ui/wnd.h"

namespace {

CWinApp* g_app = nullptr;

} // namespace

CWinApp::CWinApp()
    : m_hInstance(nullptr), m_nCmdShow(SW_SHOWNORMAL), m_pMainWnd(nullptr), m_pPrevious(g_app), m_nExitCode(0)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // When a later application object is still current, destroying this one leaves g_app alone.
    if (g_app == this) {
        g_app = m_pPrevious;
    }
}

CWinApp* AfxGetApp()
{
    return g_app;
}

HINSTANCE AfxGetResourceHandle()
{
    CWinApp* app = AfxGetApp();
    // Falls back to the process's own module when there is no application object or its instance
    // is unset.
    return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleW(nullptr);
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_nExitCode;
}

int CWinApp::Run()
{
    MSG msg;
    for (;;) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT, whose wParam is the code given to PostQuitMessage.
        if (got == 0) {
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        // -1 is GetMessageW's error result; the loop ends keeping the earlier exit code, 0 unless
        // a quit was seen.
        if (got == -1) {
            break;
        }
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return ExitInstance();
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    const HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // GetParent returns the owner for top-level windows, so a key for an edit inside a dialog
    // owned by the main window is offered to the edit, the dialog, then the main window.
    for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
        CWnd* wnd = CWnd::FromHandlePermanent(window);
        if (wnd && wnd->PreTranslateMessage(msg)) {
            return TRUE;
        }
        // Tested after the offer, so the main window itself still gets the message but nothing
        // above it does.
        if (window == stop) {
            break;
        }
    }
    return FALSE;
}

BOOL CWinApp::OnCmdMsg(UINT id, int code)
{
    // Only a plain command (code 0) counts as help.
    if (id == ID_HELP && code == 0) {
        OnHelp();
        return TRUE;
    }
    return FALSE;
}

void CWinApp::OnHelp()
{
    WinHelp(0, HELP_FINDER);
}

void CWinApp::WinHelp(DWORD_PTR, UINT) {}

int AfxWinMain(HINSTANCE instance, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        // -1 when no application object exists.
        return -1;
    }
    app->m_hInstance = instance;
    app->m_nCmdShow = nCmdShow;
    if (!app->InitInstance()) {
        // A main window made by a failed InitInstance is destroyed so it does not outlive
        // start-up.
        if (app->m_pMainWnd) {
            app->m_pMainWnd->DestroyWindow();
        }
        return app->ExitInstance();
    }
    return app->Run();
}
