#include "net/handoff.h"

#include "net/framing.h"
#include "net/thread_gate.h"

#include <cstring>
#include <new>

int VNetWnd::DestroyWindow()
{
    if (m_hWnd) {
        ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    return 0;
}

HandoffItem::HandoffItem(const void* data, DWORD length, VNetFraming* owner)
    : m_pOwner(owner), m_pData(new (std::nothrow) BYTE[static_cast<size_t>(length) + 2]), m_nLength(length)
{
    // A frame is not followed by a 0 byte in the reader's buffer: the copy gets its own, and
    // nothing behind the unit is read.
    if (m_pData) {
        if (data && length)
            memcpy(m_pData, data, length);
        m_pData[length] = 0;
        m_pData[length + 1] = 0;
    }
    AddRef(m_pOwner);
}

HandoffItem::~HandoffItem()
{
    delete[] m_pData;
    Release(m_pOwner);
}

void VNetFraming::DeliverFrame(const BYTE* data, int length)
{
    if (!m_bHandoff) {
        OnMessage(data, length);
        return;
    }
    // The framing may have been freed while the preview was stuck in a given-up thread.
    int taken = 0;
    if (CallHandler([&] { taken = PreviewFrame(data, length); }) && taken == 0)
        HandOff(data, length, HandoffFrame);
}

void VNetFraming::DeliverTextLine(const char* text, int length)
{
    if (!m_bHandoff) {
        CallHandler([&] { OnTextLine(text, length); });
        return;
    }
    // The framing may have been freed while the preview was stuck in a given-up thread.
    int taken = 0;
    if (CallHandler([&] { taken = PreviewTextLine(text, length); }) && taken == 0)
        HandOff(text, length, HandoffText);
}

void VNetFraming::HandOff(const void* data, int length, int kind)
{
    HWND window = m_wndHandoff.m_hWnd;
    if (!window || length < 0)
        return;
    HandoffItem* item = new (std::nothrow) HandoffItem(data, static_cast<DWORD>(length), this);
    if (!item)
        return;
    if (!item->m_pData) {
        delete item;
        return;
    }
    {
        ScopedLock lock(m_csHandoff);
        m_listHandoff.push_back(item);
    }
    PostMessageW(window, HandoffMessage, kind, reinterpret_cast<LPARAM>(this));
}

void VNetFraming::AnnounceToHandoff(int kind)
{
    if (m_bHandoff && m_wndHandoff.m_hWnd)
        PostMessageW(m_wndHandoff.m_hWnd, HandoffMessage, kind, reinterpret_cast<LPARAM>(this));
}

void VNetFraming::FreeHandoff()
{
    m_wndHandoff.DestroyWindow();
    std::list<HandoffItem*> items;
    {
        ScopedLock lock(m_csHandoff);
        items.swap(m_listHandoff);
    }
    for (HandoffItem* item : items)
        delete item;
}
