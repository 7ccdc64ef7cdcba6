/*
 * Tests how a framing hands its finished units, text lines and frames, plus connect and disconnect
 * notices, to a window on another thread instead of to its own OnTextLine and OnMessage. It also
 * tests how hand-off items and the window holder manage lifetimes. HandoffWindow pumps real
 * messages on its own thread. For each item notice it pops the oldest HandoffItem from the
 * framing's m_listHandoff under m_csHandoff, records a Notice and frees the item. PreviewFraming
 * lets a test claim units before hand-off and records what reaches its own operations. Tests that
 * set m_wndHandoff clear it again before TearDown releases the framing, since a released framing
 * destroys its window.
 */
#include "net/handoff.h"

#include "net/framing.h"
#include "tests/support/live_objects.h"
#include "tests/support/test_connection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// What the hand-off window was told, in order: the notice, and for items the unit.
struct Notice
{
    // The WPARAM the notice arrived with, compared against HandoffConnected, HandoffText,
    // HandoffFrame and HandoffDisconnected.
    WPARAM kind;
    // The unit copied out of the item; stays empty for notices that carry no item.
    std::string unit;
    // Whether the byte just past the unit was zero; stays true when there was no item to check.
    bool terminated;

    bool operator==(const Notice& other) const
    {
        return kind == other.kind && unit == other.unit && terminated == other.terminated;
    }
};

// Lets gtest print mismatched notices readably, flagging a unit whose item lacked the trailing
// zero byte.
std::ostream& operator<<(std::ostream& out, const Notice& notice)
{
    return out << notice.kind << ":" << notice.unit << (notice.terminated ? "" : " (no 0 byte)");
}

// A real window on a thread of its own that takes the items as the library expects of it:
// the oldest one under the framing's lock for each item notice, then frees it.
class HandoffWindow
{
public:
    // Blocks until Run has created the window and set m_bReady, so Handle() and ThreadId() are
    // settled once the constructor returns.
    HandoffWindow()
    {
        m_thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_bReady; });
    }
    // WM_CLOSE reaches DefWindowProcW, which destroys the window; WM_DESTROY then posts the quit
    // that ends Run's loop, so join returns. With no window the loop never ran, and join returns
    // anyway.
    ~HandoffWindow()
    {
        if (m_hWnd)
            PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        m_thread.join();
    }

    HWND Handle() const { return m_hWnd; }

    // Returns false if fewer than count notices arrived within the timeout, so a short wait can
    // show that nothing was posted.
    bool WaitForNotices(size_t count, DWORD timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                                  [&] { return m_notices.size() >= count; });
    }
    // Returns a copy under the lock, because Take appends on the window's thread.
    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    DWORD ThreadId() const { return m_dwThread; }
    // The thread that ran the latest Take, compared with ThreadId() to show notices are handled on
    // the window's thread.
    DWORD NoticeThread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dwNoticeThread;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // GWLP_USERDATA stays zero until Run stores this, so messages sent during CreateWindowExW
        // fall through to DefWindowProcW.
        auto* self = reinterpret_cast<HandoffWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == HandoffMessage && self) {
            self->Take(wParam, reinterpret_cast<VNetFraming*>(lParam));
            return 0;
        }
        if (message == WM_DESTROY)
            PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Pops one item per item notice and holds the framing's lock only for the pop. If the list is
    // empty, the notice is still recorded, with an empty unit. Reading m_pData[m_nLength] relies
    // on the item keeping a zero byte after the unit, which
    // AnItemCopiesTheUnitAddsAZeroByteAndHoldsItsFraming checks.
    void Take(WPARAM kind, VNetFraming* framing)
    {
        Notice notice = {kind, {}, true};
        if (kind == HandoffText || kind == HandoffFrame) {
            HandoffItem* item = nullptr;
            {
                ScopedLock lock(framing->m_csHandoff);
                if (!framing->m_listHandoff.empty()) {
                    item = framing->m_listHandoff.front();
                    framing->m_listHandoff.pop_front();
                }
            }
            if (item) {
                notice.unit.assign(reinterpret_cast<const char*>(item->m_pData), item->m_nLength);
                notice.terminated = item->m_pData[item->m_nLength] == 0;
                // Deleting the item also gives back its reference on the framing.
                delete item;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notices.push_back(notice);
            m_dwNoticeThread = GetCurrentThreadId();
        }
        // Notified after the lock is released, so a waiter in WaitForNotices can take the mutex at
        // once.
        m_changed.notify_all();
    }

    void Run()
    {
        m_dwThread = GetCurrentThreadId();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OrbentaHandoffTest";
        RegisterClassW(&windowClass);
        HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"hand-off", WS_OVERLAPPEDWINDOW, 0, 0,
                                      100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
        // Set before the handle is published below, so no HandoffMessage can reach Procedure
        // without self.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hWnd = window;
            m_bReady = true;
        }
        m_changed.notify_all();
        MSG message;
        // GetMessageW returns 0 on WM_QUIT and -1 on error, and either ends the loop.
        while (window && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReady = false;
    HWND m_hWnd = nullptr;
    DWORD m_dwThread = 0;
    DWORD m_dwNoticeThread = 0;
    std::vector<Notice> m_notices;
};

// A framing whose previews can take units for themselves and that records what reaches
// its own operations.
class PreviewFraming : public VNetFraming
{
public:
    int PreviewFrame(const BYTE* data, int length) override
    {
        // Returns 1, taking the unit, only when its bytes equal consume exactly; otherwise 0 lets
        // it go on to hand-off or OnMessage.
        return consume == std::string(reinterpret_cast<const char*>(data), size_t(length)) ? 1 : 0;
    }
    int PreviewTextLine(const char* text, int length) override
    {
        return consume == std::string(text, size_t(length)) ? 1 : 0;
    }
    void OnMessage(const BYTE* data, int length) override
    {
        // Records units that reached the framing's own operations, so tests can tell they bypassed
        // hand-off.
        messages.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
    }
    void OnTextLine(const char* text, int length) override { lines.emplace_back(text, size_t(length)); }

    std::string consume;
    std::vector<std::string> messages;
    std::vector<std::string> lines;
};

class Handoff : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        framing = new PreviewFraming;
        connection = new VTestConnection;
    }
    void TearDown() override
    {
        connection->Close();
        Release(connection);
        Release(framing);
        LiveObjectsTest::TearDown();
    }
    void Connect()
    {
        // An extra framing reference is taken before Attach, while TearDown's Release only gives
        // back the one from new.
        AddRef(framing);
        connection->Attach(framing);
        connection->Connected();
    }
    // Passes an explicit size, so the zero bytes inside frames are delivered.
    void Deliver(const std::string& bytes) { connection->Deliver(bytes.data(), int(bytes.size())); }

    PreviewFraming* framing = nullptr;
    VTestConnection* connection = nullptr;
};

TEST_F(Handoff, TheWindowGetsTheItemsAndTheFourNoticesInOrder)
{
    HandoffWindow window;
    // The window and m_bHandoff are set before Connect, so the connect notice is posted too.
    framing->m_wndHandoff.m_hWnd = window.Handle();
    framing->m_bHandoff = 1;
    framing->SetMode(FramingText);
    Connect();
    // "abc" is posted without its "\r\n"; "de" waits until the next chunk completes "def".
    Deliver("abc\r\nde");
    Deliver("f\n");
    framing->SetMode(FramingLength16);
    // Two frames in one chunk.
    Deliver(std::string("\0\0\0\x06"
                        "AB"
                        "\0\0\0\x05"
                        "C",
                        11));
    // Closing produces the sixth notice, HandoffDisconnected.
    connection->Close();

    // Notices are handled asynchronously on the window's thread, so the test waits before
    // comparing.
    ASSERT_TRUE(window.WaitForNotices(6, 5000));
    EXPECT_EQ(window.Notices(), (std::vector<Notice>{{HandoffConnected, "", true},
                                                     {HandoffText, "abc", true},
                                                     {HandoffText, "def", true},
                                                     {HandoffFrame,
                                                      std::string("\0\0\0\x06"
                                                                  "AB",
                                                                  6),
                                                      true},
                                                     {HandoffFrame,
                                                      std::string("\0\0\0\x05"
                                                                  "C",
                                                                  5),
                                                      true},
                                                     {HandoffDisconnected, "", true}}));
    EXPECT_EQ(window.NoticeThread(), window.ThreadId()) << "handled on the window's own thread";
    EXPECT_TRUE(framing->messages.empty());
    EXPECT_TRUE(framing->lines.empty());
    // Every posted item was taken, and none reached OnTextLine or OnMessage.
    EXPECT_TRUE(framing->m_listHandoff.empty());
    framing->m_wndHandoff.m_hWnd = nullptr;
}

TEST_F(Handoff, AUnitAPreviewTakesIsNotHandedOff)
{
    HandoffWindow window;
    framing->m_wndHandoff.m_hWnd = window.Handle();
    framing->m_bHandoff = 1;
    framing->consume = "mine";
    framing->SetMode(FramingText);
    Connect();
    Deliver("mine\nyours\n");
    // "mine" is taken by PreviewTextLine, so it is neither posted nor passed to OnTextLine; only
    // "yours" follows the connect notice.
    ASSERT_TRUE(window.WaitForNotices(2, 5000));
    EXPECT_EQ(window.Notices(),
              (std::vector<Notice>{{HandoffConnected, "", true}, {HandoffText, "yours", true}}));
    EXPECT_TRUE(framing->lines.empty());
    framing->m_wndHandoff.m_hWnd = nullptr;
}

TEST_F(Handoff, WithHandoffOffTheFramingsOwnOperationsGetTheUnits)
{
    HandoffWindow window;
    framing->m_wndHandoff.m_hWnd = window.Handle();
    // m_bHandoff stays unset, so units go straight to OnTextLine and OnMessage and can be checked
    // right after Close.
    framing->SetMode(FramingText);
    Connect();
    Deliver("abc\n");
    framing->SetMode(FramingLength16);
    Deliver(std::string("\0\0\0\x05"
                        "Z",
                        5));
    connection->Close();
    EXPECT_EQ(framing->lines, std::vector<std::string>{"abc"});
    EXPECT_EQ(framing->messages, std::vector<std::string>{std::string("\0\0\0\x05"
                                                                      "Z",
                                                                      5)});
    // Even connect and disconnect produce no notice while hand-off is off.
    EXPECT_FALSE(window.WaitForNotices(1, 200)) << "nothing is posted";
    EXPECT_TRUE(framing->m_listHandoff.empty());
    framing->m_wndHandoff.m_hWnd = nullptr;
}

TEST_F(Handoff, WithoutAWindowUnitsAreDropped)
{
    // Hand-off is on but m_wndHandoff has no handle, so units are neither queued nor given to
    // OnTextLine.
    framing->m_bHandoff = 1;
    framing->SetMode(FramingText);
    Connect();
    Deliver("abc\n");
    EXPECT_TRUE(framing->m_listHandoff.empty());
    EXPECT_TRUE(framing->lines.empty());
}

TEST(HandoffItems, AnItemCopiesTheUnitAddsAZeroByteAndHoldsItsFraming)
{
    LONG live = VUnknown::LiveObjects();
    VNetFraming* framing = new VNetFraming;
    // The byte behind the unit belongs to someone else and is not read.
    const char bytes[] = {'x', 'y', 'z', '!'};
    // Asks for 3 of the 4 bytes; the item's copy must end with its own zero, which the std::string
    // read from m_pData below relies on.
    HandoffItem* item = new HandoffItem(bytes, 3, framing);
    EXPECT_EQ(item->m_nLength, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item->m_pData)), "xyz");
    // One reference from new plus the one the item took.
    EXPECT_EQ(framing->m_lRefCount, 2);
    EXPECT_EQ(Release(framing), 1) << "the item keeps the framing alive";
    delete item;
    // Deleting the item drops the framing's last reference, bringing the live count back to where
    // it started.
    EXPECT_EQ(VUnknown::LiveObjects(), live);
}

TEST(HandoffWindowHolder, DestroyWindowDestroysItOnceAndTheDestructorLeavesItAlone)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    {
        // Destroying the holder with a handle in it must not destroy the window.
        VNetWnd holder;
        holder.m_hWnd = window;
    }
    EXPECT_TRUE(IsWindow(window)) << "the holder's destructor leaves the window alone";

    VNetWnd holder;
    holder.m_hWnd = window;
    EXPECT_EQ(holder.DestroyWindow(), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(holder.m_hWnd, nullptr);
    // A second call, with m_hWnd already null, also returns 0.
    EXPECT_EQ(holder.DestroyWindow(), 0);

    // A framing without a window destroys none when it goes.
    HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A framing with no window of its own must not touch unrelated windows when released.
    Release(new VNetFraming);
    EXPECT_TRUE(IsWindow(other));
    DestroyWindow(other);
}

TEST(HandoffWindowHolder, TheFramingDestroysItsWindowWhenItGoes)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    VNetFraming* framing = new VNetFraming;
    framing->m_wndHandoff.m_hWnd = window;
    Release(framing);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
