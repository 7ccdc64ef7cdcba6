/*
 * Tests that a modal property sheet behaves as a user would see it, by running scripted clicks and
 * typing while DoModal blocks. A SheetScript is built before DoModal and starts a thread timer.
 * The timer fires inside the sheet's modal loop, takes the sheet as the parent of the watched
 * page, and runs the next step. TestPage records the edit text at each apply, counts its
 * OnInitDialog calls and marks itself modified on edits. The fixture makes a TimedFrame the main
 * window, and once DoModal returns each test checks the recorded values against the sheet's
 * result.
 */
#include "ui/app.h"
#include "ui/frame.h"
#include "ui/propsheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/test_resources.h"

namespace {

// Control id that ApplyEnabled and Press use on the sheet to read and click its Apply button.
const int kApplyNow = 0x3021;
// Measured from the script's construction; when it runs out, Tick clicks Cancel so DoModal returns
// and Finished() reports the failure instead of the test hanging.
const DWORD kScriptTimeoutMs = 10000;

// OnApply copies the edit text into applied on every call, so each apply leaves one entry in
// order; applyResult false makes it refuse without calling the base.
class TestPage : public CPropertyPage
{
public:
    explicit TestPage(UINT templateId = IDD_TEST_PAGE) : CPropertyPage(templateId) {}

    std::vector<std::wstring> applied;
    bool applyResult = true;
    int initDialogs = 0;

    BOOL OnApply() override
    {
        // The 64-character buffer keeps at most 63 characters of the edit text plus the
        // terminator.
        wchar_t text[64] = {};
        GetDlgItemTextW(m_hWnd, IDC_PAGE_EDIT, text, 64);
        applied.push_back(text);
        // The refusal test expects a FALSE here to keep the sheet open.
        return applyResult ? CPropertyPage::OnApply() : FALSE;
    }
    BOOL OnCmdMsg(UINT id, int code) override
    {
        // Type sets the edit's text, which sends EN_CHANGE; marking the page modified here is what
        // applyAfterTyping expects to enable Apply.
        if (id == IDC_PAGE_EDIT && code == EN_CHANGE) {
            SetModified(TRUE);
            return TRUE;
        }
        return CPropertyPage::OnCmdMsg(id, code);
    }

protected:
    // The caption test expects 0 here for a page that is never shown and 1 for the start page.
    BOOL OnInitDialog() override
    {
        ++initDialogs;
        return CPropertyPage::OnInitDialog();
    }
};

// Counts WM_TIMER ticks; the caption test uses it to show that the owner's messages are still
// dispatched during the sheet's modal loop.
class TimedFrame : public CFrameWnd
{
public:
    int ticks = 0;

protected:
    void OnTimer(UINT_PTR) override { ++ticks; }
    // Does nothing, so the fixture's member is not freed when its window goes.
    void PostNcDestroy() override {}
};

// Steps that run one after another from a thread timer inside the sheet's modal loop, as
// a user acts on the sheet; a step returns true when it is done. A script that does not end
// in time cancels the sheet.
class SheetScript
{
public:
    // The script registers itself in s_current before starting the timer, because Tick receives no
    // pointer to it. The timer has no window, so Tick runs from whichever loop dispatches the
    // thread's messages (the sheet's). The period is 30 ms, and only one script can be current at
    // a time.
    SheetScript(CPropertyPage& page, std::vector<std::function<bool(HWND sheet)>> steps)
        : m_page(page), m_steps(std::move(steps))
    {
        s_current = this;
        m_start = GetTickCount();
        m_timer = SetTimer(nullptr, 0, 30, Tick);
    }
    // Clearing s_current makes a WM_TIMER still queued after the test find no script and return.
    ~SheetScript()
    {
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }

    // A timeout also moves m_next to the end, so m_timedOut is what tells a timed-out run from a
    // completed one.
    bool Finished() const { return m_next == m_steps.size() && !m_timedOut; }

private:
    // Does nothing until the sheet has created the page's window and again after it is destroyed.
    // A step returning false is retried on the next tick, about 30 ms later, e.g. while waiting
    // for an apply to be recorded.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        SheetScript* script = s_current;
        if (!script || !script->m_page.m_hWnd || script->m_next == script->m_steps.size()) {
            return;
        }
        const HWND sheet = GetParent(script->m_page.m_hWnd);
        // Unsigned subtraction of tick counts gives the right elapsed time even across a
        // GetTickCount wraparound.
        if (GetTickCount() - script->m_start > kScriptTimeoutMs) {
            script->m_timedOut = true;
            // Marks every step consumed so later ticks do nothing while Cancel closes the sheet.
            script->m_next = script->m_steps.size();
            SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0);
            return;
        }
        if (script->m_steps[script->m_next](sheet)) {
            ++script->m_next;
        }
    }

    // Shared between the constructor, destructor and the static Tick callback.
    static SheetScript* s_current;
    CPropertyPage& m_page;
    std::vector<std::function<bool(HWND)>> m_steps;
    std::size_t m_next = 0;
    bool m_timedOut = false;
    DWORD m_start = 0;
    UINT_PTR m_timer = 0;
};
SheetScript* SheetScript::s_current = nullptr;

// Writes into the edit of whichever page is currently shown, found through PSM_GETCURRENTPAGEHWND.
void Type(HWND sheet, const wchar_t* text)
{
    const HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    SetWindowTextW(GetDlgItem(page, IDC_PAGE_EDIT), text);
}

// Clicks a sheet button by id through BM_CLICK, as a user click would.
void Press(HWND sheet, int button)
{
    SendMessageW(GetDlgItem(sheet, button), BM_CLICK, 0, 0);
}

bool ApplyEnabled(HWND sheet)
{
    return IsWindowEnabled(GetDlgItem(sheet, kApplyNow)) != FALSE;
}

// The frame becomes the main window so a sheet made without a parent gets it as owner. TearDown
// clears m_pMainWnd before the frame and application members are destroyed.
class PropertySheetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_main.Create(nullptr, L"main"));
        m_app.m_pMainWnd = &m_main;
    }
    void TearDown() override { m_app.m_pMainWnd = nullptr; }

    CWinApp m_app;
    TimedFrame m_main;
};

TEST_F(PropertySheetTest, ApplyAndOkApplyThePage)
{
    TestPage page;
    bool applyAtStart = true;
    bool applyAfterTyping = false;
    bool applyAfterApply = true;
    CPropertySheet sheet(L"Test Settings");
    sheet.AddPage(&page);
    // Step one records Apply's state before and after typing, then presses Apply. Step two waits
    // until that apply has reached the page, records Apply again, types a second text and presses
    // OK.
    SheetScript script(page, {
                                 [&](HWND s) {
                                     applyAtStart = ApplyEnabled(s);
                                     Type(s, L"first");
                                     applyAfterTyping = ApplyEnabled(s);
                                     Press(s, kApplyNow);
                                     return true;
                                 },
                                 [&](HWND s) {
                                     // False keeps the script on this step until the first apply
                                     // has been recorded.
                                     if (page.applied.size() != 1) {
                                         return false;
                                     }
                                     applyAfterApply = ApplyEnabled(s);
                                     Type(s, L"second");
                                     Press(s, IDOK);
                                     return true;
                                 },
                             });
    // Blocks until the sheet closes; the steps run from the script's timer inside this call.
    const INT_PTR result = sheet.DoModal();

    EXPECT_TRUE(script.Finished());
    EXPECT_GE(result, 1);
    EXPECT_EQ(page.initDialogs, 1);
    EXPECT_FALSE(applyAtStart);
    EXPECT_TRUE(applyAfterTyping);
    EXPECT_FALSE(applyAfterApply);
    ASSERT_EQ(page.applied.size(), 2u);
    EXPECT_EQ(page.applied[0], L"first");
    EXPECT_EQ(page.applied[1], L"second");
    // The page's window is gone once the sheet has closed.
    EXPECT_EQ(page.m_hWnd, nullptr);
}

TEST_F(PropertySheetTest, CancelAppliesNothing)
{
    TestPage page;
    CPropertySheet sheet(L"Test Settings");
    sheet.AddPage(&page);
    SheetScript script(page, {[&](HWND s) {
                           Type(s, L"typed");
                           Press(s, IDCANCEL);
                           return true;
                       }});
    // Cancel makes DoModal return 0, and the typed text is never applied.
    EXPECT_EQ(sheet.DoModal(), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(page.applied.empty());
}

TEST_F(PropertySheetTest, APageThatRefusesKeepsTheSheetOpen)
{
    TestPage page;
    page.applyResult = false;
    bool openAfterRefusal = false;
    CPropertySheet sheet(L"Test Settings");
    sheet.AddPage(&page);
    // The first OK reaches OnApply, which refuses. The second step waits for that refusal to be
    // recorded, checks the sheet is still shown, then allows the apply and presses OK again, so
    // two applies are expected.
    SheetScript script(page, {
                                 [&](HWND s) {
                                     Press(s, IDOK);
                                     return true;
                                 },
                                 [&](HWND s) {
                                     if (page.applied.size() != 1) {
                                         return false;
                                     }
                                     openAfterRefusal = IsWindow(s) && IsWindowVisible(s);
                                     page.applyResult = true;
                                     Press(s, IDOK);
                                     return true;
                                 },
                             });
    EXPECT_GE(sheet.DoModal(), 1);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(page.applied.size(), 2u);
}

TEST_F(PropertySheetTest, CaptionTitlesOwnerAndStartPage)
{
    TestPage titled;
    // With PSP_USETITLE, pszTitle becomes the first tab's label, which the test expects as
    // "Connection".
    titled.m_psp.dwFlags |= PSP_USETITLE;
    titled.m_psp.pszTitle = L"Connection";
    TestPage other(IDD_TEST_PAGE_OTHER);
    std::wstring caption;
    std::vector<std::wstring> tabs;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    bool helpShown = true;
    bool startedOnOther = false;
    int ticksDuringSheet = 0;
    // Timer id 1 every 20 ms on the main frame; its WM_TIMER messages are counted by
    // TimedFrame::OnTimer.
    SetTimer(m_main.m_hWnd, 1, 20, nullptr);

    // The third argument makes the second page the start page; startedOnOther and
    // titled.initDialogs == 0 check that the first page was never created.
    CPropertySheet sheet(L"Test Settings", nullptr, 1);
    sheet.AddPage(&titled);
    sheet.AddPage(&other);
    SheetScript script(
        other, {[&](HWND s) {
            // Waiting for three ticks shows the owner's timer keeps being dispatched while the
            // sheet is modal.
            if (m_main.ticks < 3) {
                return false;
            }
            ticksDuringSheet = m_main.ticks;
            wchar_t text[64] = {};
            GetWindowTextW(s, text, 64);
            caption = text;
            const HWND tab = reinterpret_cast<HWND>(SendMessageW(s, PSM_GETTABCONTROL, 0, 0));
            // Reads the labels of both tabs through TCM_GETITEMW into 64-character buffers.
            for (int index = 0; index < 2; ++index) {
                wchar_t label[64] = {};
                TCITEMW item = {};
                item.mask = TCIF_TEXT;
                item.pszText = label;
                item.cchTextMax = 64;
                SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
                tabs.push_back(label);
            }
            owner = GetWindow(s, GW_OWNER);
            // The owner is expected to be disabled while the sheet is up; the check after DoModal
            // expects it enabled again.
            ownerEnabled = IsWindowEnabled(m_main.m_hWnd) != FALSE;
            const HWND help = GetDlgItem(s, IDHELP);
            // Counts as hidden when the sheet has no help button at all.
            helpShown = help && IsWindowVisible(help);
            startedOnOther =
                reinterpret_cast<HWND>(SendMessageW(s, PSM_GETCURRENTPAGEHWND, 0, 0)) == other.m_hWnd;
            Press(s, IDCANCEL);
            return true;
        }});
    sheet.DoModal();
    // Stopped only after DoModal, since the step needed the ticks during the sheet.
    KillTimer(m_main.m_hWnd, 1);

    EXPECT_TRUE(script.Finished());
    EXPECT_GE(ticksDuringSheet, 3);
    EXPECT_EQ(caption, L"Test Settings");
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0], L"Connection");
    EXPECT_EQ(tabs[1], L"Other");
    EXPECT_EQ(owner, m_main.m_hWnd);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(m_main.m_hWnd));
    EXPECT_FALSE(helpShown);
    EXPECT_TRUE(startedOnOther);
    EXPECT_EQ(titled.initDialogs, 0);
    EXPECT_EQ(other.initDialogs, 1);
}

TEST_F(PropertySheetTest, ASheetWithoutPagesIsNotShown)
{
    CPropertySheet sheet(L"Empty");
    // A sheet with no pages makes DoModal return -1 without being shown.
    EXPECT_EQ(sheet.DoModal(), -1);
}

} // namespace
