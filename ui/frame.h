#ifndef UI_FRAME_H
#define UI_FRAME_H

#include "ui/wnd.h"

// A top-level frame window. Made on the heap, it frees itself when its window is
// destroyed; commands it does not handle go to the application object.
class CFrameWnd : public CWnd
{
public:
    // The position and size that Windows chooses (CW_USEDEFAULT).
    static const RECT rectDefault;

    // className null: the layer's frame class. Another class must have UiWindowProc as its
    // procedure. FALSE when the window could not be created.
    BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* parent = nullptr, DWORD exStyle = 0);

    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    // Deletes the object.
    void PostNcDestroy() override;
};

#endif
