/*
 * Tests how UpdateServiceState shows the server's state on the status dialog's state line and
 * enables Start and Stop, and how OnServiceCommand acts on those buttons. ServiceStateTest puts a
 * ServicePlatform in place for each case, forces English and checks that no test service or server
 * mutex is left over. It then opens a StatusWindow from the status dialog's template. Cases set up
 * a real test service, server mutexes or a RunServices value under a pretended Windows 9x, call
 * UpdateServiceState directly and check the line and both buttons through ExpectShown.
 * CountingControl and the erasure count show whether an unchanged state is written or redrawn
 * again.
 */
#include "monitor/service_state.h"

#include "monitor/app.h"
#include "res/resource.h"
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/settings/product_keys.h"
#include "tests/support/gui_driver.h"
#include "tests/support/program_folder.h"
#include "tests/support/screenshot.h"
#include "tests/support/server_mutexes.h"
#include "tests/support/server_standin.h"
#include "tests/support/test_service.h"

namespace {

// The language every case runs in, so the expected words are the English ones.
const BYTE kEnglish = 9;
// On Windows 9x the installation is the value "halvex" under this HKEY_LOCAL_MACHINE key.
const wchar_t kRunServicesKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";

// Refuses full access to the Service Control Manager, which Wine grants every user, and
// stands for Windows 9x when asked (TestPlatform).
class ServicePlatform : public TestPlatform
{
public:
    bool refuseFullAccess = false;

    SC_HANDLE OpenServiceManager(DWORD access) override
    {
        // Only the full-access request is refused; a lesser request still reaches the platform.
        // The refusal looks like the real API's: null, with ERROR_ACCESS_DENIED as the last error.
        if (refuseFullAccess && access == SC_MANAGER_ALL_ACCESS) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        return TestPlatform::OpenServiceManager(access);
    }
};

// Counts what reaches the state line.
class CountingControl : public CWnd
{
public:
    int texts = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Every WM_SETTEXT is counted, even one that repeats the text, so the count shows each
        // write.
        if (message == WM_SETTEXT) {
            ++texts;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The status dialog's template, its Start and Stop buttons routed by the status dialog's
// own routing.
class StatusWindow : public CDialog
{
public:
    StatusWindow() : CDialog(IDD_STATUS) {}

    CountingControl m_stateLine;
    VSystemUtil m_sysUtil;
    int erasures = 0;

    BOOL OnCmdMsg(UINT id, int code) override
    {
        // OnServiceCommand sees each command first; the dialog's own handling runs only for what
        // it does not take.
        if (OnServiceCommand(m_hWnd, m_sysUtil, id, code)) {
            return TRUE;
        }
        return CDialog::OnCmdMsg(id, code);
    }

    std::wstring StateLine() const { return DlgItemText(m_hWnd, IDC_STATE); }
    bool StartEnabled() const { return IsWindowEnabled(GetDlgItem(IDC_START)) != FALSE; }
    bool StopEnabled() const { return IsWindowEnabled(GetDlgItem(IDC_STOP)) != FALSE; }
    void Click(int id) { ::SendMessageW(GetDlgItem(id), BM_CLICK, 0, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ERASEBKGND) {
            ++erasures;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Subclassed after the base init, when the control exists; from then on its WM_SETTEXT
        // passes through CountingControl.
        m_stateLine.SubclassDlgItem(IDC_STATE, this);
        return TRUE;
    }
};

class ServiceStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The platform and language are saved before any ASSERT. A failed ASSERT ends only SetUp,
        // and TearDown still restores both.
        m_previous = SetPlatform(&m_platform);
        m_language = theApp.m_language;
        theApp.m_language = kEnglish;
        // A service or mutexes left by a failed case stand in nobody's way.
        ASSERT_TRUE(TestService().Remove());
        ASSERT_FALSE(ServerMutexes::Exists(L"GundraMutex"));
        ASSERT_TRUE(m_window.Create(IDD_STATUS));
        // Shown at its template size, with no change of z-order. The pump lets the first paint
        // happen, so the counts start from a painted window.
        SetWindowPos(m_window.m_hWnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        PumpFor(100);
    }
    void TearDown() override
    {
        m_window.DestroyWindow();
        theApp.m_language = m_language;
        SetPlatform(m_previous);
    }

    // The word after "Velloran Orbenta: ", and whether Start and Stop are enabled.
    struct Expected
    {
        const wchar_t* word;
        bool start;
        bool stop;
    };
    void ExpectShown(const Expected& expected)
    {
        EXPECT_EQ(m_window.StateLine(), std::wstring(L"Velloran Orbenta: ") + expected.word);
        EXPECT_EQ(m_window.StartEnabled(), expected.start);
        EXPECT_EQ(m_window.StopEnabled(), expected.stop);
    }

    ServicePlatform m_platform;
    StatusWindow m_window;

private:
    VPlatform* m_previous = nullptr;
    BYTE m_language = 0;
};

TEST_F(ServiceStateTest, WithoutServiceOrServer)
{
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", false, false});
}

TEST_F(ServiceStateTest, StartAndStopThroughTheButtons)
{
    // kHoldPending keeps the service in each pending state until ReleasePending, so the case can
    // see start pending and stop pending.
    TestService service(TestService::kHoldPending);
    ASSERT_TRUE(service.Install());
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", true, false});

    m_window.Click(IDC_START);
    ASSERT_TRUE(service.WaitForState(SERVICE_START_PENDING));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"start pending", false, false});
    service.ReleasePending();
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"running", false, true});

    m_window.Click(IDC_STOP);
    ASSERT_TRUE(service.WaitForState(SERVICE_STOP_PENDING));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stop pending", false, false});
    service.ReleasePending();
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", true, false});
}

TEST_F(ServiceStateTest, WithoutFullAccessTheStateShowsButNoButton)
{
    TestService service;
    ASSERT_TRUE(service.Install());
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
    // With only lesser access the state is still read, but neither button is enabled.
    m_platform.refuseFullAccess = true;
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"running", false, false});

    // Stop reaches nothing without full access either.
    m_window.Click(IDC_STOP);
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));

    // Full access is allowed again only for the case's own stop, then refused before the state is
    // read.
    m_platform.refuseFullAccess = false;
    ASSERT_TRUE(service.Stop());
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED));
    m_platform.refuseFullAccess = true;
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", false, false});
}

TEST_F(ServiceStateTest, AServerRunningAsAProcess)
{
    ServerMutexes mutexes;
    // kBoth holds both server mutexes, as a server running as a process does.
    ASSERT_TRUE(mutexes.Hold(ServerMutexes::kBoth));
    // Not installed: nothing to control.
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"running", false, false});

    // Installed and stopped beside it: Stop is offered, and asking the stopped service to
    // stop changes nothing.
    TestService service;
    ASSERT_TRUE(service.Install());
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"running", false, true});
    m_window.Click(IDC_STOP);
    ExpectShown({L"running", false, true});
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));

    // The first mutex alone is no running server on the NT family.
    ASSERT_TRUE(mutexes.Hold(ServerMutexes::kServer));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", true, false});
}

TEST_F(ServiceStateTest, APausedServiceReadsStopped)
{
    TestService service;
    ASSERT_TRUE(service.Install());
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
    ASSERT_TRUE(service.Pause());
    ASSERT_TRUE(service.WaitForState(SERVICE_PAUSED));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", false, false});
}

TEST_F(ServiceStateTest, TheSameStateTwiceNeitherWritesNorRedraws)
{
    UpdateServiceState(m_window.m_hWnd);
    const int texts = m_window.m_stateLine.texts;
    const int erasures = m_window.erasures;
    // The first call writes the line at least once and causes at least one erase.
    EXPECT_GE(texts, 1);
    EXPECT_GE(erasures, 1);

    UpdateServiceState(m_window.m_hWnd);
    // The pump lets any queued paint arrive before the counts are compared.
    PumpFor(100);
    EXPECT_EQ(m_window.m_stateLine.texts, texts);
    EXPECT_EQ(m_window.erasures, erasures);

    // A change of state writes and redraws again.
    ServerMutexes mutexes;
    ASSERT_TRUE(mutexes.Hold(ServerMutexes::kBoth));
    UpdateServiceState(m_window.m_hWnd);
    // A new state writes once and erases at least once.
    EXPECT_EQ(m_window.m_stateLine.texts, texts + 1);
    EXPECT_GT(m_window.erasures, erasures);
}

// Windows 9x: the installation is a value under RunServices, the state comes from the
// mutexes, and the server's executable beside the monitor starts and stops it.
class Windows9xTest : public ServiceStateTest
{
protected:
    void SetUp() override
    {
        ServiceStateTest::SetUp();
        // The 9x version is pretended after the base SetUp has checked and opened everything. The
        // RunServices value is deleted before and after, so no case inherits another case's value.
        m_platform.PretendVersion(VER_PLATFORM_WIN32_WINDOWS, 4);
        DeleteRunServices();
    }
    void TearDown() override
    {
        DeleteRunServices();
        ServiceStateTest::TearDown();
    }
    static void DeleteRunServices() { DeleteKeyTree(HKEY_LOCAL_MACHINE, kRunServicesKey); }
    static void Install(const wchar_t* command)
    {
        PutText(HKEY_LOCAL_MACHINE, kRunServicesKey, L"halvex", command);
    }
};

TEST_F(Windows9xTest, InstalledAndRunningStopsThroughTheExecutable)
{
    ServerStandIn standIn(Folder(ModulePath(nullptr)));
    ASSERT_TRUE(standIn.Placed());
    Install(L"C:\\Orbenta\\halvex.exe -service");
    ServerMutexes mutexes;
    ASSERT_TRUE(mutexes.Hold(ServerMutexes::kBoth));
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"running", false, true});

    m_window.Click(IDC_STOP);
    ServerStandIn::Run run;
    ASSERT_TRUE(standIn.TakeRun(run));
    EXPECT_EQ(run.program, standIn.Path());
    EXPECT_EQ(run.arguments, L"-stop -q");

    ASSERT_TRUE(mutexes.Release());
    UpdateServiceState(m_window.m_hWnd);
    ExpectShown({L"stopped", true, false});
    m_window.Click(IDC_START);
    ASSERT_TRUE(standIn.TakeRun(run));
    EXPECT_EQ(run.arguments, L"-start -q");
}

TEST_F(Windows9xTest, StatesFromTheMutexes)
{
    // Each row gives what RunServices holds (null means no value), which mutexes are held, and the
    // expected display.
    const struct
    {
        const char* name;
        const wchar_t* runServices;
        int held;
        Expected expected;
    } cases[] = {
        {"installed, first mutex only",
         L"halvex.exe",
         ServerMutexes::kServer,
         {L"start pending", false, false}},
        {"installed, no mutex", L"halvex.exe", 0, {L"stopped", true, false}},
        {"not installed, running", nullptr, ServerMutexes::kBoth, {L"running", false, false}},
        {"an empty value is no installation", L"", 0, {L"stopped", false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRunServices();
        if (c.runServices) {
            Install(c.runServices);
        }
        // Declared inside the loop, so each case starts with a new ServerMutexes.
        ServerMutexes mutexes;
        if (c.held) {
            ASSERT_TRUE(mutexes.Hold(static_cast<ServerMutexes::Which>(c.held)));
        }
        UpdateServiceState(m_window.m_hWnd);
        ExpectShown(c.expected);
    }
}

// For the eye and for the record: the status dialog's template with its state line, kept
// in screenshots/ of this build folder.
TEST_F(ServiceStateTest, TheStateLineOnTheScreen)
{
    TestService service;
    ASSERT_TRUE(service.Install());
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
    UpdateServiceState(m_window.m_hWnd);
    SetWindowPos(m_window.m_hWnd, HWND_TOPMOST, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    PumpFor(300);

    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot(ORBENTA_SCREENSHOT_FOLDER, "status-template", shot));
    // The session's screen is expected to be 1024 by 768.
    EXPECT_EQ(shot.width, 1024);
    EXPECT_EQ(shot.height, 768);
    RECT window = {};
    GetWindowRect(m_window.m_hWnd, &window);
    // More than four colours in the window's rectangle means the dialog was painted, not left
    // blank.
    EXPECT_GT(shot.ColoursIn(window), 4u);
    // The state line's text is drawn: its box holds the background and the text's colours.
    RECT line = {};
    GetWindowRect(m_window.GetDlgItem(IDC_STATE), &line);
    // Shrunk by 2 pixels on each side to leave out the control's edge.
    InflateRect(&line, -2, -2);
    EXPECT_GE(shot.ColoursIn(line), 2u);
}

} // namespace
