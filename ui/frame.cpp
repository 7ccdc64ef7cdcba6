/*
 * Creates top-level frame windows through CWnd::CreateEx, registering a default window class the
 * first time a caller passes no class name. That class's procedure is UiWindowProc, so the window
 * is bound to its object from its first message on. Commands the window does not handle are passed
 * to the application object. PostNcDestroy deletes the object once the window is gone, so frames
 * must be allocated with new.
 */
#include "ui/frame.h"

#include "ui/app.h"

namespace {

const wchar_t kFrameClass[] = L"UiFrameWnd";

// Registered once per process, in the program's module.
const wchar_t* FrameClass()
{
    // The lambda runs once per process, under C++ static initialisation rules. If registration
    // fails, the atom stays 0 and every later call returns null without trying again.
    static const ATOM atom = [] {
        WNDCLASSEXW frameClass = {};
        frameClass.cbSize = sizeof(frameClass);
        frameClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        frameClass.lpfnWndProc = UiWindowProc;
        frameClass.hInstance = ::GetModuleHandleW(nullptr);
        frameClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // Win32 convention: a system colour index plus one, cast to a brush, stands for that
        // system colour.
        frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        frameClass.lpszClassName = kFrameClass;
        return ::RegisterClassExW(&frameClass);
    }();
    return atom ? kFrameClass : nullptr;
}

} // namespace

const RECT CFrameWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

BOOL CFrameWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                       CWnd* parent, DWORD exStyle)
{
    if (!className) {
        className = FrameClass();
        if (!className) {
            return FALSE;
        }
    }
    // Only an exact match of all four fields counts as the default. Example: {10, 20, 410, 320}
    // gives x 10, y 20, width 400, height 300.
    const bool chosenByWindows = EqualRect(&rect, &rectDefault) != FALSE;
    const int x = chosenByWindows ? CW_USEDEFAULT : rect.left;
    const int y = chosenByWindows ? CW_USEDEFAULT : rect.top;
    const int width = chosenByWindows ? CW_USEDEFAULT : rect.right - rect.left;
    const int height = chosenByWindows ? CW_USEDEFAULT : rect.bottom - rect.top;
    return CreateEx(exStyle, className, windowName, style, x, y, width, height,
                    parent ? parent->m_hWnd : nullptr, nullptr);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code)
{
    // The window's own routing goes first; the application object only sees what it leaves
    // unhandled.
    if (CWnd::OnCmdMsg(id, code)) {
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

void CFrameWnd::PostNcDestroy()
{
    // TearDown calls this after WM_NCDESTROY, but not for a window destroyed while its creation
    // call is still running.
    delete this;
}
