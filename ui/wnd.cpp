/*
 * Maps window handles to CWnd objects in a process-wide map guarded by a mutex, and sends every
 * message of a bound window through UiWindowProc to the object's virtual WindowProc. A window is
 * bound in one of two ways. Either a CreationScope marks the object pending on this thread and the
 * window's first message binds it, or an existing window is subclassed, saving its previous
 * procedure for default processing. t_current holds the message being handled so that Default can
 * repeat it. On WM_NCDESTROY, TearDown unbinds the object, ends the message loop if it was the
 * main window, and calls PostNcDestroy.
 */
#include "ui/wnd.h"

#include "ui/app.h"

#include <commctrl.h>

#include <mutex>
#include <unordered_map>

namespace {

// Windows and their objects, for every thread of the process.
std::mutex g_mapLock;
// The map is created on first use, so it exists whenever any window procedure calls this.
std::unordered_map<HWND, CWnd*>& WindowMap()
{
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// The object whose window this thread is creating, bound on the window's first message.
thread_local CWnd* t_pending = nullptr;

// The message this thread is processing, for Default().
struct CurrentMessage
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// This is per thread. UiWindowProc saves and restores it around each dispatch, so nested messages
// keep their own values.
thread_local CurrentMessage t_current = {};

} // namespace

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr), m_bCreating(false) {}

CWnd::~CWnd()
{
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ::DestroyWindow(m_hWnd);
    }
    // A window of another thread survives the call above; it must not reach this object.
    if (m_hWnd) {
        // If DestroyWindow ran on this thread, TearDown has already cleared m_hWnd, so this runs
        // only for a window that survived. Inside ~CWnd, virtual calls reach CWnd's versions, so
        // TearDown's PostNcDestroy does nothing here.
        Unbind();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto found = WindowMap().find(window);
    return found == WindowMap().end() ? nullptr : found->second;
}

void CWnd::Bind(HWND window)
{
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        WindowMap()[window] = this;
    }
    m_hWnd = window;
}

void CWnd::Unbind()
{
    // m_pfnSuper is null for windows whose class procedure is already UiWindowProc; they have
    // nothing to restore.
    if (m_pfnSuper && ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(UiWindowProc)) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        WindowMap().erase(m_hWnd);
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent || !parent->m_hWnd) {
        return FALSE;
    }
    HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return control ? SubclassWindow(control) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    // A refusal keeps the mapping one-to-one: one window per object, and one object per window.
    if (m_hWnd || !::IsWindow(window) || FromHandlePermanent(window)) {
        return FALSE;
    }
    // Binding comes before the procedure is replaced, so the first message through UiWindowProc
    // already finds the object.
    Bind(window);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(UiWindowProc)));
    return TRUE;
}

CWnd::CreationScope::CreationScope(CWnd* wnd) : m_wnd(wnd), m_previous(t_pending)
{
    t_pending = wnd;
    // While this is set, TearDown skips PostNcDestroy, so an object whose window dies during
    // creation stays with the caller of CreateEx.
    wnd->m_bCreating = true;
}

CWnd::CreationScope::~CreationScope()
{
    t_pending = m_previous;
    m_wnd->m_bCreating = false;
}

CWnd* CWnd::BindPendingWindow(HWND window)
{
    CWnd* wnd = t_pending;
    // An object that already holds a window is never bound to a second one.
    if (!wnd || wnd->m_hWnd) {
        return nullptr;
    }
    // Cleared at once, so windows created while this one handles its early messages, such as
    // children made in WM_CREATE, are not bound to the same object.
    t_pending = nullptr;
    wnd->Bind(window);
    const LONG_PTR procedure = ::GetWindowLongPtrW(window, GWLP_WNDPROC);
    // A window whose class procedure is already UiWindowProc needs nothing more. Any other window,
    // for example one of a system class such as BUTTON, is subclassed, and its procedure becomes
    // its default processing.
    if (procedure != reinterpret_cast<LONG_PTR>(UiWindowProc)) {
        wnd->m_pfnSuper = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(UiWindowProc)));
    }
    return wnd;
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu)
{
    if (m_hWnd) {
        return FALSE;
    }
    CreationScope scope(this);
    // The program's module, which registers the layer's window classes.
    ::CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                      ::GetModuleHandleW(nullptr), nullptr);
    // m_hWnd is set by binding on the first message. It is cleared again if the window was
    // destroyed during creation, so that case returns FALSE as well.
    return m_hWnd != nullptr;
}

LRESULT CWnd::CallOriginal(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_pfnSuper ? ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam)
                      : ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallOriginal(message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Default is meaningful only inside a handler; t_current is empty outside one.
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) {
            return 0;
        }
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result)) {
            return result;
        }
        break;
    }
    case WM_TIMER:
        // The base handlers call Default but discard its result; these messages always answer 0.
        OnTimer(wParam);
        return 0;
    case WM_SIZE:
        // For WM_SIZE, lParam carries the new client width in its low word and the height in its
        // high word.
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(OnQueryDragIcon());
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // Reflected to the control, which may colour itself.
        CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        // A dialog's WM_CTLCOLORDLG names the dialog itself, so the check keeps a window from
        // answering its own colouring request.
        if (control && control != this) {
            // The offset gives the CTLCOLOR_* index. Example: WM_CTLCOLORSTATIC minus
            // WM_CTLCOLORMSGBOX is 6, which is CTLCOLOR_STATIC.
            HBRUSH brush = control->CtlColor(reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX);
            if (brush) {
                return reinterpret_cast<LRESULT>(brush);
            }
        }
        break;
    }
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Menus and accelerators carry no control; both are plain commands.
    const int code = lParam ? static_cast<int>(HIWORD(wParam)) : 0;
    return OnCmdMsg(LOWORD(wParam), code);
}

BOOL CWnd::OnCmdMsg(UINT, int)
{
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

void CWnd::OnClose()
{
    Default();
}

void CWnd::OnDestroy()
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    // Default's LRESULT is taken as the cursor handle.
    return reinterpret_cast<HCURSOR>(Default());
}

HBRUSH CWnd::CtlColor(HDC, UINT)
{
    return nullptr;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::PostNcDestroy() {}

void CWnd::TearDown()
{
    // Unbinding first means nothing reaches the object through the map, even if PostNcDestroy
    // deletes it.
    Unbind();
    CWinApp* app = AfxGetApp();
    // Destroying the main window clears the application's pointer and posts WM_QUIT with exit code
    // 0.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    // Skipped while the creation call is still running, because the caller of CreateEx still owns
    // the object.
    if (!m_bCreating) {
        PostNcDestroy();
    }
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

HWND CWnd::GetDlgItem(int id) const
{
    return ::GetDlgItem(m_hWnd, id);
}

BOOL CWnd::SetWindowText(const wchar_t* text)
{
    return ::SetWindowTextW(m_hWnd, text);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK UiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    if (!wnd) {
        wnd = CWnd::BindPendingWindow(window);
    }
    if (!wnd) {
        // Windows with no object, such as ones of the layer's class created outside any
        // CreationScope, get plain DefWindowProcW.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    const CurrentMessage outer = t_current;
    t_current = {message, wParam, lParam};
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        // Not handled: the window's own processing, while window and object still exist.
        if (CWnd::FromHandlePermanent(window) == wnd) {
            result = wnd->CallOriginal(message, wParam, lParam);
        }
    }
    // WM_NCDESTROY is the window's last message. Teardown follows WindowProc so that handlers
    // still see the message while bound. The map check skips objects that were already unbound.
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(window) == wnd) {
        try {
            wnd->TearDown();
        } catch (...) {
            // The window is gone and unbound; what PostNcDestroy left undone stays undone.
        }
    }
    t_current = outer;
    return result;
}

std::wstring DlgItemText(HWND dialog, int id)
{
    HWND item = ::GetDlgItem(dialog, id);
    // Plus one for the terminator. The buffer is then cut to the count actually copied. With no
    // control, the length is 0 and the result is empty.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(item, &text[0], static_cast<int>(text.size()))));
    return text;
}

void EnsureCommonControls()
{
    // Idempotent and cheap: each creation asks again.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    // ICC_TAB_CLASSES covers the tab control that property sheets use.
    InitCommonControlsEx(&classes);
}
