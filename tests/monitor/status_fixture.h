#ifndef TESTS_MONITOR_STATUS_FIXTURE_H
#define TESTS_MONITOR_STATUS_FIXTURE_H

#include "monitor/status_dialog.h"
#include "tests/settings/product_keys.h"
#include "tests/support/admin_peer.h"
#include "ui/frame.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The host name the dialogs connect to. The test's resolver answers it with 127.0.0.1
// while the server is "up", and records when it was asked: each lookup is one connection
// attempt of the dialog.
extern const wchar_t kServerHost[];

class ServerResolver : public TestPlatform
{
public:
    hostent* ResolveHost(const char* name) override;

    // While down, the name is not found, as for a server that is gone.
    void SetUp(bool up) { m_bUp = up; }
    // While stalled, a lookup waits until the stall ends (at most 60 s).
    void Stall();
    void EndStall();
    // Tick counts of the lookups so far.
    std::vector<DWORD> Lookups();

private:
    std::atomic<bool> m_bUp{true};
    HANDLE m_hRunning = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    std::mutex m_mutex;
    std::vector<DWORD> m_lookups;
};

// One row of the statistics list as a user sees it.
struct ListRow
{
    std::wstring service;
    int image;
    std::wstring active;
    std::wstring count;
    std::wstring licenses;

    bool operator==(const ListRow& other) const;
};
std::ostream& operator<<(std::ostream& out, const ListRow& row);

// One statistics entry as the server writes it.
struct ServedEntry
{
    std::string name;
    int state;
    std::string active;
    std::string count;
    std::string licenses;
};

// A status dialog of the case's own under a hidden main frame, as the application makes
// them, in English, connected to the loopback admin peer through the resolver; the product
// keys are empty before and after each case.
class StatusDialogTest : public ProductKeysTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates frame and dialog with the show command; the dialog connects at once. The
    // dialog is a new one, or the one given (of a class of the case's own), which the
    // fixture then owns.
    void OpenDialog(int showCommand = SW_SHOWNORMAL, CPavixDlg* dialog = nullptr);
    // Destroys the frame and with it the dialog, as Quit does; the time it took in ms.
    DWORD CloseDialog();
    // Frees the dialog once its worker has ended (bounded); false when it did not end.
    bool FreeDialog();

    // One refresh, as the timer gives it.
    void Tick();
    // Dispatches this thread's messages through the application object's
    // PreTranslateMessage, as the program's loop does, until done(), the time-out or the
    // loop's end (WM_QUIT, which sets m_bQuit).
    bool RunLoopUntil(const std::function<bool()>& done, DWORD timeoutMs);

    void ServeStatistics(const std::vector<ServedEntry>& entries);
    void ServeVersion(const std::wstring& version);
    // Requests with callId that reached the peer on its current connection.
    int RequestsSeen(uint32_t callId);

    HWND Dialog() const { return m_pDlg->m_hWnd; }
    HWND Item(int id) const { return GetDlgItem(m_pDlg->m_hWnd, id); }
    // The notification-area window of this process: the layer's frame class without a title.
    static HWND TrayWindow();
    std::wstring ItemText(int id) const;
    std::vector<ListRow> Rows() const;

    AdminPeer m_peer;
    ServerResolver m_resolver;
    // The frame frees itself with its window, so its handle tells whether it is there.
    HWND m_hFrame = nullptr;
    CPavixDlg* m_pDlg = nullptr;
    bool m_bQuit = false;

private:
    VPlatform* m_pKeysPlatform = nullptr;
};

#endif
