#ifndef UI_APP_H
#define UI_APP_H

#include <windows.h>

class CWnd;

// The application object: instance handle, show command, main window and the message
// loop of the GUI thread. The program has one; it is the one AfxGetApp gives from its
// construction to its destruction (a test may make another for a while: the one made last
// is in force, and its destruction brings back the previous one).
class CWinApp
{
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the program before the message loop.
    virtual BOOL InitInstance();
    // The exit code of the WM_QUIT that ended the message loop, 0 when none did.
    virtual int ExitInstance();
    // The message loop: each message is offered to PreTranslateMessage, then translated and
    // dispatched; ends at WM_QUIT and returns ExitInstance().
    virtual int Run();
    // Offers the message to msg->hwnd and its parents (owners of top-level windows) that
    // have an object, up to the main window, until one takes it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Commands that no window handled; the help command (ID_HELP) goes to OnHelp.
    virtual BOOL OnCmdMsg(UINT id, int code);
    // Help for the given context; the layer knows no help file, so it shows nothing.
    virtual void WinHelp(DWORD_PTR data, UINT command);

    HINSTANCE m_hInstance;
    int m_nCmdShow;
    CWnd* m_pMainWnd;

protected:
    void OnHelp();

private:
    friend int AfxWinMain(HINSTANCE instance, int nCmdShow);

    CWinApp* m_pPrevious;
    int m_nExitCode;
};

// The command of the help key and of help buttons.
const UINT ID_HELP = 57670;

CWinApp* AfxGetApp();
// The module whose resources the layer loads (dialog templates, icons, menus): the
// application's instance handle, else the program's own module.
HINSTANCE AfxGetResourceHandle();

// The process entry: sets the instance handle and show command, runs InitInstance and then
// the message loop; InitInstance failing destroys a main window that exists and returns
// ExitInstance().
int AfxWinMain(HINSTANCE instance, int nCmdShow);

#endif
