// The Connection page in a real property sheet, driven as a user drives it, with the
// stored values read back from the registry.
#include "monitor/options_port.h"

#include "monitor/app.h"
#include "res/resource.h"
#include "settings/server_settings.h"
#include "tests/monitor/screen_probe.h"
#include "tests/settings/product_keys.h"
#include "tests/support/gui_driver.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

const BYTE kEnglish = 9;
// ShownWindow finds the sheet by this caption, so it must match the caption passed to
// CPropertySheet.
const wchar_t kCaption[] = L"Orbenta Monitor Settings";
// The sheet's Apply button.
const int kApplyButton = 0x3021;

// Blanks around the digits are allowed, and so are leading zeros. Values above 65535 pass, because
// no port range is checked. Signs, hex, inner blanks, trailing letters and empty text all give 0.
TEST(ReadPortNumber, TakesOnlyAnUnsignedDecimalNumberOf32BitsElseZero)
{
    const struct
    {
        const wchar_t* text;
        DWORD number;
    } cases[] = {
        {L"7221", 7221},
        {L" 7221 ", 7221},
        {L"0", 0},
        {L"65535", 65535},
        {L"065535", 65535},
        {L"65536", 65536},
        {L"348731", 348731},
        {L"4294967295", 0xFFFFFFFF},
        {L"4294967296", 0},
        {L"4294967297", 0},
        {L"4294967300", 0},
        {L"99999999999", 0},
        {L"99999999999999999999", 0},
        {L"", 0},
        {L"  ", 0},
        {L"abc", 0},
        {L"-5", 0},
        {L"+5", 0},
        {L"12abc", 0},
        {L"1 2", 0},
        {L"0x10", 0},
    };
    for (const auto& c : cases) {
        // The wide text is printed on failure to show which case failed.
        EXPECT_EQ(ReadPortNumber(c.text), c.number) << testing::PrintToString(std::wstring(c.text));
    }
}

HWND Sheet()
{
    // Null while the sheet is not shown.
    return ShownWindow(kCaption);
}

std::wstring TextOf(HWND window)
{
    // Texts longer than 511 characters would be cut off.
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// What the page showed when it opened.
struct Shown
{
    std::wstring title;
    std::wstring info;
    std::wstring serverLabel;
    std::wstring portLabel;
    std::wstring host;
    std::wstring port;
    // Read after typing, before the button press, while the sheet still exists.
    bool applyAfterTyping = false;
};

class ConnectionPageTest : public ProductKeysTest
{
protected:
    void SetUp() override
    {
        ProductKeysTest::SetUp();
        // English, so the shown texts can be compared with the English strings.
        theApp.m_language = kEnglish;
    }

    // The server product's keys as the test put them, loaded as at the program's start.
    void Load()
    {
        theSettings.ReadServerKey();
        theSettings.ReadAll();
    }

    // Shows the sheet with the page; the user types the texts given (null: leaves the
    // field), then presses the button.
    Shown RunSheet(const wchar_t* host, const wchar_t* port, int button)
    {
        Shown shown;
        std::atomic<bool> done{false};
        // The user thread drives the sheet while this thread is blocked in DoModal. Messages it
        // sends to the sheet are answered by that modal loop. It captures by reference, which
        // holds because join comes before return.
        std::thread user([&] {
            // If the sheet never shows, the fields stay empty and the checks on them fail.
            if (WaitUntil([] { return Sheet() != nullptr; })) {
                const HWND sheet = Sheet();
                // The sheet has one page, so the current page is the Connection page.
                const HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
                TCITEMW tab = {};
                wchar_t tabText[64] = {};
                tab.mask = TCIF_TEXT;
                tab.pszText = tabText;
                tab.cchTextMax = 64;
                // The page title is read from the first tab of the sheet's tab control.
                SendMessageW(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)),
                             TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tab));
                shown.title = tabText;
                shown.info = TextOf(GetDlgItem(page, IDC_CONNECTION_INFO));
                shown.serverLabel = TextOf(GetDlgItem(page, IDC_SERVER_LABEL));
                shown.portLabel = TextOf(GetDlgItem(page, IDC_PORT_LABEL));
                shown.host = TextOf(GetDlgItem(page, IDC_SERVER));
                shown.port = TextOf(GetDlgItem(page, IDC_ADMIN_PORT));
                if (host) {
                    // Setting the text counts as a user change; the tests expect Apply to become
                    // enabled by it.
                    SendMessageW(GetDlgItem(page, IDC_SERVER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(host));
                }
                if (port) {
                    SendMessageW(GetDlgItem(page, IDC_ADMIN_PORT), WM_SETTEXT, 0,
                                 reinterpret_cast<LPARAM>(port));
                }
                shown.applyAfterTyping = IsWindowEnabled(GetDlgItem(sheet, kApplyButton)) != FALSE;
                ClickAt(CenterOf(GetDlgItem(sheet, button)));
                // The thread ends only after the sheet is gone, so join does not race the closing.
                WaitUntil([] { return Sheet() == nullptr; });
            }
            done = true;
        });
        CPropertySheet sheet(kCaption);
        COptionsPort page;
        sheet.AddPage(&page);
        // A sheet the user never saw ends here, so the case fails instead of hanging.
        const UINT_PTR guard = SetTimer(nullptr, 0, 20000, nullptr);
        sheet.DoModal();
        // Killed so it cannot fire in a later test.
        KillTimer(nullptr, guard);
        // Joined before `shown` is returned, since the user thread writes it.
        user.join();
        return shown;
    }

    // The per-user connection target as stored.
    void ExpectStored(DWORD type, const std::wstring& host, DWORD port)
    {
        // GetDword and GetText return false when the value is missing, which fails the
        // EXPECT_TRUE.
        DWORD storedType = 0;
        DWORD storedPort = 0;
        std::wstring storedHost;
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", storedType));
        EXPECT_TRUE(GetText(HKEY_CURRENT_USER, kAdminKey, L"Server", storedHost));
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", storedPort));
        EXPECT_EQ(storedType, type);
        EXPECT_EQ(storedHost, host);
        EXPECT_EQ(storedPort, port);
    }

    void StoreRemote(const wchar_t* host, DWORD port)
    {
        // Type 2 is the remote target that OK stores.
        PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
        PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", host);
        PutDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", port);
    }
};

TEST_F(ConnectionPageTest, ALocalTargetIsShownAndOkStoresItAsRemote)
{
    // As the first run leaves it when the server is installed here.
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 1);
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"localhost");
    // For a local target the shown port is read from the machine-wide server key, not the per-user
    // one.
    PutDword(HKEY_LOCAL_MACHINE, kServerKey, L"AdminPort", 7230);
    Load();
    const Shown shown = RunSheet(nullptr, nullptr, IDOK);
    EXPECT_EQ(shown.title, L"Connection");
    EXPECT_EQ(shown.info,
              L"Please enter the network address and admin port of the computer, where the Velloran "
              L"Orbenta is installed.");
    EXPECT_EQ(shown.serverLabel, L"Velloran Orbenta:");
    EXPECT_EQ(shown.portLabel, L"Admin Port:");
    // "localhost" is shown as the loopback address, which OK then stores.
    EXPECT_EQ(shown.host, L"127.0.0.1");
    EXPECT_EQ(shown.port, L"7230");
    ExpectStored(2, L"127.0.0.1", 7230);
}

TEST_F(ConnectionPageTest, WhatOkStoresFromTheTypedFields)
{
    const struct
    {
        const wchar_t* host;
        const wchar_t* port;
        const wchar_t* storedHost;
        DWORD storedPort;
        const wchar_t* connectHost;
    } cases[] = {
        {L"srv1;srv2", L"7300", L"srv1;srv2", 7300, L"srv1"},
        {L"server2", L"abc", L"server2", 7400, L"server2"},
        {L"server3", L"-5", L"server3", 7400, L"server3"},
        // No range is checked: the connection to such a port fails, and the worker keeps trying.
        {L"server4", L"65536", L"server4", 65536, L"server4"},
        {L"server5", L"4294967296", L"server5", 7400, L"server5"},
        {L"", L"", L"", 7400, L""},
        {nullptr, nullptr, L"old.example", 7400, L"old.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedHost);
        // Every case starts from the same stored target, so the cases do not depend on each other.
        StoreRemote(L"old.example", 7400);
        Load();
        const Shown shown = RunSheet(c.host, c.port, IDOK);
        EXPECT_EQ(shown.host, L"old.example");
        EXPECT_EQ(shown.port, L"7400");
        // Apply comes with the first change the user makes.
        EXPECT_EQ(shown.applyAfterTyping, c.host != nullptr);
        ExpectStored(2, c.storedHost, c.storedPort);
        EXPECT_EQ(std::wstring(theSettings.GetConnectHost().c_str()), c.connectHost);
        EXPECT_EQ(theSettings.GetConnectPort(), c.storedPort);
    }
}

TEST_F(ConnectionPageTest, CancelAfterEditingStoresNothing)
{
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 1);
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"old.example");
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", 7400);
    Load();
    RunSheet(L"elsewhere", L"7500", IDCANCEL);
    // Type 1 stays, so Cancel did not convert the local target to remote either.
    ExpectStored(1, L"old.example", 7400);
}

TEST_F(ConnectionPageTest, ApplyStoresAtOnceAndTheSheetStaysOpen)
{
    StoreRemote(L"old.example", 7400);
    Load();
    std::atomic<bool> done{false};
    DWORD storedWhileOpen = 0;
    std::thread user([&] {
        if (WaitUntil([] { return Sheet() != nullptr; })) {
            const HWND sheet = Sheet();
            const HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            SendMessageW(GetDlgItem(page, IDC_ADMIN_PORT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7600"));
            ClickAt(CenterOf(GetDlgItem(sheet, kApplyButton)));
            // The registry is polled because Apply stores on the sheet's thread, not on this one.
            WaitUntil([&] {
                return GetDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", storedWhileOpen) &&
                       storedWhileOpen == 7600;
            });
            // The sheet is still open after Apply.
            EXPECT_NE(Sheet(), nullptr);
            ClickAt(CenterOf(GetDlgItem(sheet, IDCANCEL)));
            WaitUntil([] { return Sheet() == nullptr; });
        }
        done = true;
    });
    CPropertySheet sheet(kCaption);
    COptionsPort page;
    sheet.AddPage(&page);
    sheet.DoModal();
    user.join();
    // Read after join, since the user thread writes it.
    EXPECT_EQ(storedWhileOpen, 7600u);
    ExpectStored(2, L"old.example", 7600);
}

} // namespace
