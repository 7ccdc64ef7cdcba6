/*
 * Tests CDialog with a CFrameWnd owner and a CWinApp. It covers creation, DDX binding and
 * initialisation; command routing from the dialog to its owner and then to the application; OK,
 * Cancel and Close; the order of destruction; an exception thrown in OnInitDialog; colour messages
 * reflected to a subclassed control; and keyboard and mouse input through the application's loop
 * while a second thread plays the user. Each test class appends what it receives to public
 * vectors, and returning TRUE from OnCmdMsg stops the routing at that layer.
 */
#include "ui/app.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/listctrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/gui_driver.h"
#include "tests/support/wait_until.h"
#include "tests/ui/test_resources.h"

namespace {

// Each id is claimed by one layer: dialog, owner and application in turn; 40013 is claimed by
// none.
const UINT kDialogCommand = 40010;
const UINT kOwnerCommand = 40011;
const UINT kAppCommand = 40012;
const UINT kNobodysCommand = 40013;

struct Command
{
    UINT id;
    int code;
};

class OwnerFrame : public CFrameWnd
{
public:
    std::vector<Command> commands;
    std::vector<const char*> destroyOrder;

    BOOL OnCmdMsg(UINT id, int code) override
    {
        // Every command is recorded before the claim is decided, so the test sees each layer the
        // command reached.
        commands.push_back({id, code});
        if (id == kOwnerCommand) {
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(id, code);
    }

protected:
    void OnDestroy() override
    {
        destroyOrder.push_back("frame");
        CFrameWnd::OnDestroy();
    }
    void PostNcDestroy() override {}
};

class TestApp : public CWinApp
{
public:
    std::vector<Command> commands;

    BOOL OnCmdMsg(UINT id, int code) override
    {
        commands.push_back({id, code});
        return id == kAppCommand ? TRUE : CWinApp::OnCmdMsg(id, code);
    }
};

// A control that colours itself like the monitor's state line.
class TransparentStatic : public CWnd
{
public:
    std::vector<UINT> kinds;
    // Defaults to the stock null brush so the test can compare the parent's answer with it;
    // nullptr makes the control decline.
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HBRUSH CtlColor(HDC, UINT nCtlColor) override
    {
        kinds.push_back(nCtlColor);
        return brush;
    }
};

class TestDialog : public CDialog
{
public:
    TestDialog() : CDialog(IDD_TEST_DIALOG) {}

    CListCtrl m_list;
    std::vector<UINT> messages;
    int initDialogs = 0;
    bool boundInInit = false;
    bool listBoundInInit = false;
    // Counted on the GUI thread, watched by the test's user thread.
    std::atomic<int> oks{0};
    std::atomic<int> cancels{0};
    std::atomic<int> rightClickCount{0};
    std::vector<Command> commands;
    std::vector<MSG> rightClicks;
    bool throwInInit = false;
    std::vector<const char*>* destroyOrder = nullptr;

    BOOL OnCmdMsg(UINT id, int code) override
    {
        commands.push_back({id, code});
        if (id == kDialogCommand) {
            return TRUE;
        }
        return CDialog::OnCmdMsg(id, code);
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Right button presses are recorded and swallowed; TRUE keeps them from being dispatched.
        if (msg->message == WM_RBUTTONDOWN) {
            rightClicks.push_back(*msg);
            ++rightClickCount;
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Records every message reaching the window before the base class handles it.
        messages.push_back(message);
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, IDC_TEST_LIST, m_list);
    }
    BOOL OnInitDialog() override
    {
        ++initDialogs;
        if (throwInInit) {
            // Thrown before the base initialisation runs.
            throw std::runtime_error("initialisation failed");
        }
        CDialog::OnInitDialog();
        // Checked after the base call: whether the permanent map and the DDX binding are already
        // in place during initialisation.
        boundInInit = FromHandlePermanent(m_hWnd) == this;
        listBoundInInit = m_list.m_hWnd == GetDlgItem(IDC_TEST_LIST);
        return TRUE;
    }
    // These replace the base handlers, so OK and Cancel only count and the dialog stays open.
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    void OnDestroy() override
    {
        if (destroyOrder) {
            destroyOrder->push_back("dialog");
        }
        CDialog::OnDestroy();
    }
};

class DialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The owner must exist before the dialog is created with it; fixture members are built as
        // app, owner, dialog and destroyed in reverse order.
        ASSERT_TRUE(m_owner.Create(nullptr, L"owner"));
        ASSERT_TRUE(m_dialog.Create(IDD_TEST_DIALOG, &m_owner));
    }

    TestApp m_app;
    OwnerFrame m_owner;
    TestDialog m_dialog;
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

TEST_F(DialogTest, CreatedBoundOwnedAndInitialised)
{
    EXPECT_EQ(m_dialog.initDialogs, 1);
    EXPECT_TRUE(m_dialog.boundInInit);
    EXPECT_TRUE(m_dialog.listBoundInInit);
    EXPECT_TRUE(Contains(m_dialog.messages, WM_INITDIALOG));
    EXPECT_EQ(GetParent(m_dialog.m_hWnd), m_owner.m_hWnd);
    EXPECT_EQ(GetWindow(m_dialog.m_hWnd, GW_OWNER), m_owner.m_hWnd);
    // Created hidden, as its template asks.
    EXPECT_FALSE(IsWindowVisible(m_dialog.m_hWnd));
    wchar_t className[16] = {};
    GetClassNameW(m_dialog.m_list.m_hWnd, className, 16);
    EXPECT_STREQ(className, L"SysListView32");
}

TEST_F(DialogTest, CommandsGoFromTheDialogToItsOwnerAndThenToTheApplication)
{
    const struct
    {
        UINT id;
        bool toOwner;
        bool toApp;
    } cases[] = {
        {kDialogCommand, false, false},
        {kOwnerCommand, true, false},
        {kAppCommand, true, true},
        {kNobodysCommand, true, true},
    };
    for (const auto& c : cases) {
        m_dialog.commands.clear();
        m_owner.commands.clear();
        m_app.commands.clear();
        // Code 0 sends the command with no notification code.
        m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        ASSERT_EQ(m_dialog.commands.size(), 1u) << c.id;
        EXPECT_EQ(m_owner.commands.size(), c.toOwner ? 1u : 0u) << c.id;
        // The frame passes what it does not handle to the application, and so does the dialog.
        EXPECT_EQ(m_app.commands.empty(), !c.toApp) << c.id;
    }

    // A button's click is a command as well.
    m_owner.commands.clear();
    // BM_CLICK makes the button send BN_CLICKED to the dialog, which routes it on to the owner.
    SendMessageW(m_dialog.GetDlgItem(IDC_TEST_BUTTON), BM_CLICK, 0, 0);
    ASSERT_EQ(m_owner.commands.size(), 1u);
    EXPECT_EQ(m_owner.commands[0].id, static_cast<UINT>(IDC_TEST_BUTTON));

    // Control notifications stay with the dialog.
    m_dialog.commands.clear();
    m_owner.commands.clear();
    // Setting an edit's text makes it send EN_CHANGE to its parent.
    SetWindowTextW(m_dialog.GetDlgItem(IDC_TEST_EDIT), L"typed");
    ASSERT_FALSE(m_dialog.commands.empty());
    EXPECT_EQ(m_dialog.commands.back().id, static_cast<UINT>(IDC_TEST_EDIT));
    EXPECT_EQ(m_dialog.commands.back().code, EN_CHANGE);
    EXPECT_TRUE(m_owner.commands.empty());
}

TEST_F(DialogTest, OkCancelAndCloseReachTheirHandlers)
{
    m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(m_dialog.oks, 1);
    m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(m_dialog.cancels, 1);

    // The dialog class answers WM_CLOSE with IDCANCEL.
    m_dialog.SendMessage(WM_CLOSE);
    // The cancel arrives only once this thread's messages are dispatched, so the test pumps
    // instead of checking straight away.
    EXPECT_TRUE(PumpUntil([&] { return m_dialog.cancels == 2; }));
    EXPECT_TRUE(IsWindow(m_dialog.m_hWnd));
}

TEST_F(DialogTest, ThePlainDialogIsDestroyedByCancel)
{
    // The base OnCancel destroys the window and clears m_hWnd.
    CDialog plain(IDD_TEST_DIALOG);
    ASSERT_TRUE(plain.Create(IDD_TEST_DIALOG, &m_owner));
    const HWND window = plain.m_hWnd;
    plain.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(plain.m_hWnd, nullptr);
}

TEST_F(DialogTest, OwnedDialogsAreDestroyedBeforeTheirOwner)
{
    std::vector<const char*> order;
    m_dialog.destroyOrder = &order;
    m_owner.destroyOrder.clear();
    // Closing the frame destroys it, and its owned dialog is destroyed first, so "dialog" is
    // recorded before "frame".
    m_owner.SendMessage(WM_CLOSE);
    order.insert(order.end(), m_owner.destroyOrder.begin(), m_owner.destroyOrder.end());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_STREQ(order[0], "dialog");
    EXPECT_STREQ(order[1], "frame");
    EXPECT_EQ(m_dialog.m_hWnd, nullptr);
    // The bound list's handle is cleared along with the dialog's.
    EXPECT_EQ(m_dialog.m_list.m_hWnd, nullptr);
}

TEST_F(DialogTest, AnExceptionInInitialisationStaysInside)
{
    TestDialog throwing;
    throwing.throwInInit = true;
    // Create still succeeds and the window stays, though OnInitDialog threw.
    EXPECT_TRUE(throwing.Create(IDD_TEST_DIALOG, &m_owner));
    EXPECT_EQ(throwing.initDialogs, 1);
    EXPECT_TRUE(IsWindow(throwing.m_hWnd));
}

TEST_F(DialogTest, ControlColoursAreReflectedToTheControl)
{
    TransparentStatic state;
    ASSERT_TRUE(state.SubclassDlgItem(IDC_TEST_STATIC, &m_dialog));
    const HWND stateWindow = m_dialog.GetDlgItem(IDC_TEST_STATIC);
    EXPECT_EQ(state.m_hWnd, stateWindow);
    const HWND unbound = m_dialog.GetDlgItem(IDC_TEST_FRAME_STATIC);
    HDC dc = GetDC(m_dialog.m_hWnd);

    // The control's brush is the parent's answer, for the kind the message names.
    const LRESULT own = m_dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(stateWindow));
    EXPECT_EQ(own, reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
    // Sent as a button kind to the same static control; the control records CTLCOLOR_BTN.
    m_dialog.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(stateWindow));
    ASSERT_EQ(state.kinds.size(), 2u);
    EXPECT_EQ(state.kinds[0], static_cast<UINT>(CTLCOLOR_STATIC));
    EXPECT_EQ(state.kinds[1], static_cast<UINT>(CTLCOLOR_BTN));

    // No brush from the control, or no object: the dialog's own colouring.
    const LRESULT standard = m_dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(unbound));
    // A control with no object gets the dialog's default brush, which is neither null nor the
    // stock null brush.
    EXPECT_NE(standard, 0);
    EXPECT_NE(standard, own);
    state.brush = nullptr;
    EXPECT_EQ(m_dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(stateWindow)),
              standard);
    ReleaseDC(m_dialog.m_hWnd, dc);

    // The control asks while it paints itself.
    state.kinds.clear();
    m_dialog.ShowWindow(SW_SHOWNORMAL);
    // The dialog is shown so painting happens, and RDW_UPDATENOW paints before the call returns.
    RedrawWindow(stateWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_FALSE(state.kinds.empty());
}

TEST_F(DialogTest, ASubclassedControlKeepsItsOwnBehaviour)
{
    TransparentStatic edit;
    // There is no item 9999; a second subclass of the same control fails as well.
    EXPECT_FALSE(edit.SubclassDlgItem(9999, &m_dialog));
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_TEST_EDIT, &m_dialog));
    EXPECT_FALSE(edit.SubclassDlgItem(IDC_TEST_EDIT, &m_dialog));
    edit.SetWindowText(L"still an edit");
    wchar_t text[32] = {};
    GetWindowTextW(edit.m_hWnd, text, 32);
    EXPECT_STREQ(text, L"still an edit");

    m_dialog.DestroyWindow();
    // Destroying the dialog clears the handle of the subclassing object.
    EXPECT_EQ(edit.m_hWnd, nullptr);
}

// Input through the application's message loop, as a user gives it.
class DialogLoopTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // With the owner as main window, closing it ends m_app.Run.
        m_app.m_pMainWnd = &m_owner;
        m_dialog.ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow(m_dialog.m_hWnd);
        SetFocus(m_dialog.GetDlgItem(IDC_TEST_EDIT));
        // Lets showing, activation and focus settle before any input is sent.
        PumpFor(200);
    }

    // Runs the loop while script acts from another thread; the script's end closes the
    // main window, which ends the loop.
    void RunWith(const std::function<void()>& script)
    {
        // The script runs on its own thread while Run pumps this one; join keeps the captured
        // references valid until the script is done.
        std::thread user([&] {
            script();
            PostMessageW(m_owner.m_hWnd, WM_CLOSE, 0, 0);
        });
        m_exitCode = m_app.Run();
        user.join();
    }

    int m_exitCode = -1;
};

TEST_F(DialogLoopTest, EnterEscAndTabWorkInTheModelessDialog)
{
    const HWND button = m_dialog.GetDlgItem(IDC_TEST_BUTTON);
    std::atomic<bool> tabbed{false};
    RunWith([&] {
        // Each key waits for its effect before the next: Enter reaches OnOK, Escape reaches
        // OnCancel, and Tab is expected to move focus from the edit to the button.
        PressKey(VK_RETURN);
        WaitUntil([&] { return m_dialog.oks == 1; });
        PressKey(VK_ESCAPE);
        WaitUntil([&] { return m_dialog.cancels == 1; });
        PressKey(VK_TAB);
        tabbed = WaitUntil([&] {
            GUITHREADINFO info = {};
            info.cbSize = sizeof(info);
            // GetGUIThreadInfo with thread 0 reports the foreground thread's focus window.
            return GetGUIThreadInfo(0, &info) && info.hwndFocus == button;
        });
    });
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_EQ(m_dialog.oks, 1);
    EXPECT_EQ(m_dialog.cancels, 1);
    EXPECT_TRUE(tabbed);
}

TEST_F(DialogLoopTest, ARightClickOnAChildReachesTheDialog)
{
    const HWND list = m_dialog.GetDlgItem(IDC_TEST_LIST);
    const HWND button = m_dialog.GetDlgItem(IDC_TEST_BUTTON);
    RunWith([&] {
        // Right clicks, as the counts show, at the middle of each child in turn.
        ClickAt(CenterOf(list), true);
        WaitUntil([&] { return m_dialog.rightClickCount == 1; });
        ClickAt(CenterOf(button), true);
        WaitUntil([&] { return m_dialog.rightClickCount == 2; });
    });
    ASSERT_EQ(m_dialog.rightClicks.size(), 2u);
    // The recorded message names the child under the cursor, yet the dialog's PreTranslateMessage
    // saw it.
    EXPECT_EQ(m_dialog.rightClicks[0].hwnd, list);
    EXPECT_EQ(m_dialog.rightClicks[1].hwnd, button);
}

} // namespace
