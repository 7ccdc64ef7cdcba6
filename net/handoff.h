#ifndef NET_HANDOFF_H
#define NET_HANDOFF_H

#include <windows.h>

class VNetFraming;

// The posted message that announces a hand-off to the window; lParam is the framing, which
// the message holds no reference to.
const UINT HandoffMessage = 0x9387;

// wParam of HandoffMessage.
enum HandoffKind
{
    HandoffText = 5000,        // a text line was queued as an item
    HandoffFrame = 5001,       // a frame was queued as an item
    HandoffConnected = 5002,   // the connection started
    HandoffDisconnected = 5003 // the connection ended
};

// Holds the window that a framing hands its received units to; the framing's destructor
// destroys it.
class VNetWnd
{
public:
    VNetWnd() : m_hWnd(nullptr) {}
    // Leaves the window alone.
    virtual ~VNetWnd() = default;

    VNetWnd(const VNetWnd&) = delete;
    VNetWnd& operator=(const VNetWnd&) = delete;

    // Destroys the window, if there is one, and forgets it. 0.
    int DestroyWindow();

    HWND m_hWnd;
};

// One received unit waiting in its framing's queue for the window: a copy of the unit
// followed by a 0 byte, and a reference that keeps the framing alive until the window has
// taken and freed the item.
class HandoffItem
{
public:
    // m_pData stays null when the copy cannot be made.
    HandoffItem(const void* data, DWORD length, VNetFraming* owner);
    ~HandoffItem();

    HandoffItem(const HandoffItem&) = delete;
    HandoffItem& operator=(const HandoffItem&) = delete;

    VNetFraming* m_pOwner;
    BYTE* m_pData;
    DWORD m_nLength;
};

#endif
