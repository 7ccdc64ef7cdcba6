/*
 * Tests of the window layer: binding objects to window handles, message and command dispatch, who
 * frees a frame, and the application's message loop. RecordingFrame lives on the stack, records
 * what reaches its handlers and can be made to throw. HeapFrame increments a counter owned by the
 * test when deleted, to show when the layer frees a frame. RecordingApp records commands that
 * reach the application and chooses InitInstance's result and main window. Tests needing queued
 * messages pump them with PumpUntil.
 */
#include "ui/app.h"
#include "ui/frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/support/gui_driver.h"

namespace {

// The only command id RecordingFrame handles itself.
const UINT kFrameCommand = 40001;

// A frame held by the test: it records what reaches its handlers and does not free itself.
class RecordingFrame : public CFrameWnd
{
public:
    std::vector<UINT> messages;
    // Set at the first message WindowProc sees: true when the object was already in the permanent
    // map for its handle.
    bool boundAtFirstMessage = false;
    std::vector<UINT_PTR> timers;
    std::vector<SIZE> sizes;
    int closes = 0;
    int destroys = 0;
    std::vector<UINT> commands;
    // Makes OnCmdMsg and OnTimer throw, to check that exceptions stop at the window procedure.
    bool throwInHandlers = false;
    HCURSOR dragIcon = nullptr;

    BOOL OnCmdMsg(UINT id, int code) override
    {
        if (throwInHandlers) {
            throw std::runtime_error("command handler failed");
        }
        if (id == kFrameCommand) {
            commands.push_back(id);
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(id, code);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (messages.empty()) {
            boundAtFirstMessage = m_hWnd && FromHandlePermanent(m_hWnd) == this;
        }
        messages.push_back(message);
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override
    {
        // The timer is killed at its first tick, before any throw, so each SetTimer leaves one
        // entry.
        timers.push_back(id);
        ::KillTimer(m_hWnd, id);
        if (throwInHandlers) {
            throw std::runtime_error("timer handler failed");
        }
    }
    void OnSize(UINT type, int cx, int cy) override
    {
        sizes.push_back({cx, cy});
        CFrameWnd::OnSize(type, cx, cy);
    }
    void OnClose() override
    {
        ++closes;
        CFrameWnd::OnClose();
    }
    void OnDestroy() override
    {
        ++destroys;
        CFrameWnd::OnDestroy();
    }
    HCURSOR OnQueryDragIcon() override { return dragIcon; }
    // Does nothing, so destroying the window never frees these test-owned objects.
    void PostNcDestroy() override {}
};

// A frame made on the heap, as the application's hidden main window is.
class HeapFrame : public CFrameWnd
{
public:
    explicit HeapFrame(int* deletions) : m_deletions(deletions) {}
    // Counting into an int the test owns lets it check deletion after the object is gone.
    ~HeapFrame() override { ++*m_deletions; }

private:
    int* m_deletions;
};

class RecordingApp : public CWinApp
{
public:
    std::vector<UINT> commands;
    int helps = 0;
    BOOL initResult = TRUE;
    CWnd* mainToCreate = nullptr;

    // Lets a test choose both AfxWinMain paths: which main window exists and whether start-up
    // succeeds.
    BOOL InitInstance() override
    {
        m_pMainWnd = mainToCreate;
        return initResult;
    }
    BOOL OnCmdMsg(UINT id, int code) override
    {
        // Plain commands (code 0) other than ID_HELP are taken and recorded; ID_HELP goes to the
        // base, which reaches WinHelp and so helps.
        if (code == 0 && id != ID_HELP) {
            commands.push_back(id);
            return TRUE;
        }
        return CWinApp::OnCmdMsg(id, code);
    }
    void WinHelp(DWORD_PTR, UINT) override { ++helps; }
};

bool Contains(const std::vector<UINT>& messages, UINT message)
{
    for (UINT each : messages) {
        if (each == message) {
            return true;
        }
    }
    return false;
}

// Creation binds the object before its first message, and destruction removes the map entry with
// WM_NCDESTROY as the last message seen.
TEST(WindowMapTest, FilledDuringCreationAndEmptiedAtTheEnd)
{
    RecordingFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, L"map"));
    const HWND window = frame.m_hWnd;

    // The first message already found the object bound; creation messages reached it.
    EXPECT_TRUE(frame.boundAtFirstMessage);
    EXPECT_TRUE(Contains(frame.messages, WM_NCCREATE));
    EXPECT_TRUE(Contains(frame.messages, WM_CREATE));
    EXPECT_EQ(CWnd::FromHandlePermanent(window), &frame);

    EXPECT_TRUE(frame.DestroyWindow());
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
    EXPECT_EQ(frame.messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST(WindowMapTest, FramesOfTheDefaultClassTakeTheDefaultRectangle)
{
    RecordingFrame frame;
    // A null class name gives the layer's default class; rectDefault still yields a nonzero size,
    // and without WS_VISIBLE the frame stays hidden.
    ASSERT_TRUE(frame.Create(nullptr, L"default rectangle", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault));
    wchar_t className[64] = {};
    GetClassNameW(frame.m_hWnd, className, 64);
    EXPECT_STREQ(className, L"UiFrameWnd");
    RECT rect = {};
    GetWindowRect(frame.m_hWnd, &rect);
    EXPECT_GT(rect.right - rect.left, 0);
    EXPECT_GT(rect.bottom - rect.top, 0);
    EXPECT_FALSE(IsWindowVisible(frame.m_hWnd));

    // A 300 by 200 rectangle at (10, 20) is expected to be used as the window rectangle unchanged.
    const RECT given = {10, 20, 310, 220};
    RecordingFrame placed;
    ASSERT_TRUE(placed.Create(nullptr, L"placed", WS_OVERLAPPEDWINDOW, given));
    GetWindowRect(placed.m_hWnd, &rect);
    EXPECT_TRUE(EqualRect(&rect, &given));
}

TEST(DispatchTest, MessagesReachTheirHandlers)
{
    RecordingFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, L"dispatch"));

    SetTimer(frame.m_hWnd, 7, 10, nullptr);
    // WM_TIMER is queued, so it reaches OnTimer only once messages are pumped.
    ASSERT_TRUE(PumpUntil([&] { return !frame.timers.empty(); }));
    EXPECT_EQ(frame.timers[0], 7u);

    // Cleared so only the resize below counts; SetWindowPos delivers WM_SIZE before it returns, so
    // no pumping is needed.
    frame.sizes.clear();
    SetWindowPos(frame.m_hWnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT client = {};
    GetClientRect(frame.m_hWnd, &client);
    ASSERT_FALSE(frame.sizes.empty());
    // WM_SIZE carries the client size, which is smaller than the 300 by 200 window by its frame
    // and caption.
    EXPECT_EQ(frame.sizes.back().cx, client.right);
    EXPECT_EQ(frame.sizes.back().cy, client.bottom);

    // A handler's result is the message's result.
    frame.dragIcon = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_EQ(frame.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(frame.dragIcon));

    // WM_CLOSE's default processing destroys the window.
    frame.SendMessage(WM_CLOSE);
    EXPECT_EQ(frame.closes, 1);
    EXPECT_EQ(frame.destroys, 1);
    EXPECT_EQ(frame.m_hWnd, nullptr);
}

TEST(DispatchTest, CommandsTheFrameDoesNotHandleReachTheApplication)
{
    RecordingApp app;
    RecordingFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, L"commands"));

    const struct
    {
        UINT id;
        bool byFrame;
        bool byApp;
    } cases[] = {{kFrameCommand, true, false}, {32772, false, true}, {32773, false, true}};
    for (const auto& c : cases) {
        frame.commands.clear();
        app.commands.clear();
        // A zero high word marks a menu-style command rather than a control notification.
        frame.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        EXPECT_EQ(frame.commands.size(), c.byFrame ? 1u : 0u) << c.id;
        EXPECT_EQ(app.commands.size(), c.byApp ? 1u : 0u) << c.id;
    }

    // The help command goes to the application's WinHelp.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    EXPECT_EQ(app.helps, 1);
}

TEST(DispatchTest, NoExceptionLeavesAWindowProcedure)
{
    RecordingFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, L"throwing"));
    frame.throwInHandlers = true;

    SetTimer(frame.m_hWnd, 3, 10, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !frame.timers.empty(); }));
    // The test reaches the next lines only if neither throw escaped SendMessage or the pump.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(kFrameCommand, 0), 0);

    // Still bound and working after both handlers threw.
    EXPECT_EQ(CWnd::FromHandlePermanent(frame.m_hWnd), &frame);
    frame.throwInHandlers = false;
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(kFrameCommand, 0), 0);
    EXPECT_EQ(frame.commands.size(), 1u);
}

TEST(FrameTest, AHeapFrameFreesItselfWhenDestroyed)
{
    int deletions = 0;
    auto* frame = new HeapFrame(&deletions);
    ASSERT_TRUE(frame->Create(nullptr, L"heap frame"));
    const HWND window = frame->m_hWnd;

    // Destroying through the handle, not the object, still frees the heap frame once.
    DestroyWindow(window);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
}

TEST(FrameTest, AFrameWhoseCreationFailsStaysWithItsCreator)
{
    int deletions = 0;
    auto* frame = new HeapFrame(&deletions);
    // An unregistered class makes Create fail; the object is not freed, so deleting it stays with
    // the caller.
    EXPECT_FALSE(frame->Create(L"NoSuchClass", L"never"));
    EXPECT_EQ(frame->m_hWnd, nullptr);
    EXPECT_EQ(deletions, 0);
    delete frame;
    EXPECT_EQ(deletions, 1);
}

TEST(FrameTest, AnObjectGoingAwayDestroysItsWindow)
{
    HWND window = nullptr;
    {
        RecordingFrame frame;
        ASSERT_TRUE(frame.Create(nullptr, L"scoped"));
        window = frame.m_hWnd;
    }
    // The frame's destructor destroyed the window and removed the handle from the map.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
}

TEST(MessageLoopTest, DestroyingTheMainWindowEndsTheLoop)
{
    RecordingApp app;
    int deletions = 0;
    auto* frame = new HeapFrame(&deletions);
    ASSERT_TRUE(frame->Create(nullptr, L"main"));
    app.m_pMainWnd = frame;

    // The posted WM_CLOSE is handled inside Run; ending the main window clears m_pMainWnd, frees
    // the frame and ends the loop with exit code 0.
    frame->PostMessage(WM_CLOSE);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST(MessageLoopTest, RunReturnsTheExitCodeOfTheQuitMessage)
{
    RecordingApp app;
    // The queued quit ends Run at its first GetMessageW, and ExitInstance keeps returning the
    // stored 7.
    PostQuitMessage(7);
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(app.ExitInstance(), 7);
}

TEST(MessageLoopTest, TheEntryRunsTheLoopOrEndsWhenInitialisationFails)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // FALSE: AfxWinMain destroys the main window and returns ExitInstance(), 0. TRUE: the posted
    // WM_CLOSE ends the loop with 0. Either way the frame is freed once.
    for (BOOL initResult : {FALSE, TRUE}) {
        RecordingApp app;
        int deletions = 0;
        auto* frame = new HeapFrame(&deletions);
        ASSERT_TRUE(frame->Create(nullptr, L"entry"));
        app.mainToCreate = frame;
        app.initResult = initResult;
        if (initResult) {
            frame->PostMessage(WM_CLOSE);
        }

        EXPECT_EQ(AfxWinMain(instance, SW_SHOWMINNOACTIVE), 0);
        EXPECT_EQ(app.m_hInstance, instance);
        EXPECT_EQ(app.m_nCmdShow, SW_SHOWMINNOACTIVE);
        EXPECT_EQ(deletions, 1) << initResult;
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        // The main window's end left a quit message behind when the loop did not run.
        MSG msg;
        // Draining the queue keeps that quit message from ending the next iteration's loop at
        // once.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

// Application objects nest: each new one is in force until its destruction brings back the one
// before.
TEST(ApplicationTest, TheLatestApplicationObjectIsInForce)
{
    CWinApp* before = AfxGetApp();
    {
        RecordingApp outer;
        EXPECT_EQ(AfxGetApp(), &outer);
        {
            RecordingApp inner;
            EXPECT_EQ(AfxGetApp(), &inner);
        }
        EXPECT_EQ(AfxGetApp(), &outer);
        // A module other than the process's shows that the resource handle follows the current
        // application's m_hInstance.
        outer.m_hInstance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(L"user32.dll"));
        EXPECT_EQ(AfxGetResourceHandle(), outer.m_hInstance);
    }
    EXPECT_EQ(AfxGetApp(), before);
    EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleW(nullptr));
}

} // namespace
