#ifndef UI_WND_H
#define UI_WND_H

#include <windows.h>

#include <string>

// Base of every window object: one process-wide map from window handles to objects, one
// window procedure that dispatches to virtual handlers, and the default processing of the
// window's class (or of the procedure a subclassed window had before). Objects live on the
// GUI thread that created their windows; no exception leaves a window procedure.
class CWnd
{
public:
    CWnd();
    // Destroys a window that still exists; derived handlers are no longer reached then.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND window);

    // Binds a control of parent to this object and routes its messages through WindowProc;
    // its own procedure stays the default processing. Undone when the control is destroyed.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL SubclassWindow(HWND window);

    // Command routing: id and notification code (0 for menus, accelerators and BN_CLICKED).
    // TRUE when handled; CWnd handles nothing.
    virtual BOOL OnCmdMsg(UINT id, int code);
    // Offered input messages by the message loop before they are dispatched; TRUE when the
    // message was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The brush a control gives for its own colouring, reflected from the parent's
    // WM_CTLCOLOR*; nCtlColor is CTLCOLOR_MSGBOX..CTLCOLOR_STATIC. Null: the parent's
    // default colouring applies.
    virtual HBRUSH CtlColor(HDC dc, UINT nCtlColor);

    BOOL DestroyWindow();
    BOOL ShowWindow(int command);
    HWND GetDlgItem(int id) const;
    BOOL SetWindowText(const wchar_t* text);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    HWND m_hWnd;

protected:
    // Creates the window with a class whose procedure is the layer's (CFrameWnd's default
    // class); the object is bound from the window's first message on.
    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                  int y, int width, int height, HWND parent, HMENU menu);

    // Every message of the window; dispatches to the handlers below, the rest goes to
    // DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The class's own processing: the procedure a subclassed window had, else DefWindowProcW.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc of the message being processed.
    LRESULT Default();

    // WM_COMMAND: TRUE when handled (by OnCmdMsg).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: TRUE when handled, with the message's result in *result.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The handlers below do the default processing unless overridden.
    virtual void OnTimer(UINT_PTR id);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnClose();
    virtual void OnDestroy();
    virtual HCURSOR OnQueryDragIcon();
    // Called last, after the window is gone and the object unbound; CWnd does nothing.
    virtual void PostNcDestroy();

    // While it lives, this object is the one that the next window created on this thread
    // binds to; creations nested inside keep their own. A window destroyed before its
    // creation call returns leaves the object to its creator: PostNcDestroy is not called.
    class CreationScope
    {
    public:
        explicit CreationScope(CWnd* wnd);
        ~CreationScope();
        CreationScope(const CreationScope&) = delete;
        CreationScope& operator=(const CreationScope&) = delete;

    private:
        CWnd* m_wnd;
        CWnd* m_previous;
    };
    // Binds the object waiting for its window on this thread (if any) to window and routes
    // the window's messages through WindowProc; null when no object waits.
    static CWnd* BindPendingWindow(HWND window);

private:
    friend LRESULT CALLBACK UiWindowProc(HWND, UINT, WPARAM, LPARAM);

    LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam);
    void Bind(HWND window);
    // Gives a subclassed window its own procedure back, unless someone subclassed it after
    // us, and takes the window out of the map.
    void Unbind();
    void TearDown();

    WNDPROC m_pfnSuper;
    bool m_bCreating;
};

// The procedure of every window the layer creates or subclasses.
LRESULT CALLBACK UiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The whole text of a dialog's control; empty when there is no such control.
std::wstring DlgItemText(HWND dialog, int id);

// Registers the list view, tab and property sheet classes; the dialogs that use them
// need them before they are created.
void EnsureCommonControls();

#endif
