// The status dialog's connection over time: losing the server and finding it again, also
// right after the worker's connect, its reconnect worker at shutdown, and what many
// reconnects leave behind.
#include "tests/monitor/status_fixture.h"

#include "admin/connection.h"
#include "res/resource.h"
#include "settings/server_settings.h"
#include "tests/support/hold_point.h"
#include "tests/support/loopback_net.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/wait_until.h"

#include <winsock2.h>

#include <atomic>
#include <vector>

namespace {

class ReconnectTest : public StatusDialogTest
{
protected:
    bool Connected() { return m_pDlg->m_lConnectedCount != 0; }

    // The peer ends the dialog's connection; the tick count once the dialog has seen it.
    DWORD LoseConnection()
    {
        EXPECT_TRUE(m_peer.WaitForOpen(5000));
        EXPECT_TRUE(m_peer.Close());
        EXPECT_TRUE(WaitUntil([&] { return !Connected(); }, 5000));
        return GetTickCount();
    }

    // Lookups made after the tick count since.
    std::vector<DWORD> AttemptsSince(DWORD since)
    {
        std::vector<DWORD> attempts;
        for (DWORD lookup : m_resolver.Lookups()) {
            if (static_cast<LONG>(lookup - since) >= 0) {
                attempts.push_back(lookup);
            }
        }
        return attempts;
    }
};

TEST_F(ReconnectTest, TheServerStopsAndComesBack)
{
    ServeStatistics({{"Alpha", 1, "1", "2", "3"}});
    OpenDialog();
    Tick();
    ASSERT_EQ(Rows().size(), 1u);
    ASSERT_EQ(ItemText(IDC_VERSION), L"V5.0.12 on server1");

    m_resolver.SetUp(false);
    const DWORD lost = LoseConnection();
    Tick();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(ItemText(IDC_VERSION), L"V5.0.12 on server1");

    // About 2 s after the loss, then every 2.2 s.
    ASSERT_TRUE(WaitUntil([&] { return AttemptsSince(lost).size() >= 3; }, 15000));
    const std::vector<DWORD> attempts = AttemptsSince(lost);
    EXPECT_GE(attempts[0] - lost, 1800u);
    EXPECT_LE(attempts[0] - lost, 5000u);
    for (size_t next = 1; next < attempts.size(); ++next) {
        EXPECT_GE(attempts[next] - attempts[next - 1], 2100u) << next;
        EXPECT_LE(attempts[next] - attempts[next - 1], 5000u) << next;
    }

    ServeStatistics({{"Alpha", 1, "4", "5", "6"}, {"Beta", 0, "0", "0", "1"}});
    ServeVersion(L"5.1.0");
    m_resolver.SetUp(true);
    ASSERT_TRUE(m_peer.WaitForAccepted(2, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }, 5000));
    Tick();
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(ItemText(IDC_VERSION), L"V5.1.0 on server1");
}

// A dialog whose admin client's connection value and text, which nothing in the monitor
// sets, hold values of the case's own.
class MarkedDialog : public CPavixDlg
{
public:
    void Mark(int value, const wchar_t* text)
    {
        m_nConnectionValue = value;
        lstrcpynW(m_szConnectionText, text, sizeof(m_szConnectionText) / sizeof(m_szConnectionText[0]));
    }
};

TEST_F(ReconnectTest, ALossLeavesTheAdminClientsConnectionValueAndTextAsTheyWere)
{
    auto* dialog = new MarkedDialog;
    OpenDialog(SW_SHOWNORMAL, dialog);
    dialog->Mark(5, L"marked");
    LoseConnection();
    EXPECT_EQ(dialog->GetConnectionValue(), 5);
    EXPECT_STREQ(dialog->GetConnectionText(), L"marked");
}

// A dialog whose reconnect worker, after its first successful Connect, waits there until
// the case lets it go (at most 10 s).
class HeldWorkerDialog : public CPavixDlg
{
public:
    HoldPoint connected;

protected:
    void OnWorkerConnected() override
    {
        if (!m_bHeldOnce.exchange(true)) {
            connected.Stop();
        }
    }

private:
    std::atomic<bool> m_bHeldOnce{false};
};

TEST_F(ReconnectTest, ALossRightAfterTheWorkersConnectLeavesAWorkerThatConnectsAgain)
{
    auto* dialog = new HeldWorkerDialog;
    ServeStatistics({{"Alpha", 1, "1", "2", "3"}});
    OpenDialog(SW_SHOWNORMAL, dialog);
    LoseConnection();
    ASSERT_TRUE(dialog->connected.WaitForArrival(10000));

    // Lost while the worker that made the connection is about to end.
    LoseConnection();
    dialog->connected.LetGo();
    Tick();
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(m_peer.WaitForAccepted(3, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }, 5000));
    Tick();
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(ReconnectTest, AFailedFirstConnectStartsTheWorker)
{
    m_resolver.SetUp(false);
    const DWORD opened = GetTickCount();
    OpenDialog();
    EXPECT_FALSE(Connected());
    m_resolver.SetUp(true);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 10000));
    EXPECT_GE(GetTickCount() - opened, 1800u);
}

// A listener on 127.0.0.1 whose backlog is full: a further connect to it never completes.
class FullListener
{
public:
    FullListener()
    {
        m_listen = ListenOnLoopback(m_port);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(m_port));
        // Fill the queue until a connect no longer completes at once.
        for (int filler = 0; m_listen != INVALID_SOCKET && filler < 8; ++filler) {
            SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(client, FIONBIO, &nonBlocking);
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            m_fillers.push_back(client);
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(client, &writable);
            timeval wait = {0, 300000};
            if (select(0, nullptr, &writable, nullptr, &wait) == 0) {
                m_bFull = true;
                break;
            }
        }
    }
    ~FullListener()
    {
        for (SOCKET client : m_fillers) {
            closesocket(client);
        }
        if (m_listen != INVALID_SOCKET) {
            closesocket(m_listen);
        }
    }

    int Port() const { return m_port; }
    bool Full() const { return m_bFull; }

private:
    SOCKET m_listen;
    int m_port = 0;
    bool m_bFull = false;
    std::vector<SOCKET> m_fillers;
};

TEST_F(ReconnectTest, QuitWhileTheWorkerWaitsInAConnectThatDoesNotComplete)
{
    FullListener full;
    ASSERT_TRUE(full.Full());
    OpenDialog();
    theSettings.SetServer(kServerHost, static_cast<DWORD>(full.Port()));
    const DWORD lost = LoseConnection();
    ASSERT_TRUE(WaitUntil([&] { return !AttemptsSince(lost).empty(); }, 10000));
    Sleep(500);

    // The worker's 10 s, then the instance's exit ends the connect.
    const DWORD took = CloseDialog();
    EXPECT_GE(took, 9000u);
    EXPECT_LE(took, 16000u);
    EXPECT_TRUE(WaitUntil([&] { return m_pDlg->CanBeFreed(); }, 5000));
}

TEST_F(ReconnectTest, TheDialogIsNotFreedWhileItsWorkerIsStuckInTheNameLookup)
{
    OpenDialog();
    m_resolver.Stall();
    const DWORD lost = LoseConnection();
    ASSERT_TRUE(WaitUntil([&] { return !AttemptsSince(lost).empty(); }, 10000));

    // The worker's 10 s, then the instance's exit gives the Connect inside it the
    // connections' thread-end time-out of 10 s before it cuts the Connect off.
    const DWORD took = CloseDialog();
    EXPECT_GE(took, 9000u);
    EXPECT_LE(took, 25000u);
    EXPECT_FALSE(m_pDlg->CanBeFreed());
    m_resolver.EndStall();
    EXPECT_TRUE(WaitUntil([&] { return m_pDlg->CanBeFreed(); }, 5000));
}

TEST_F(ReconnectTest, ManyReconnectsLeaveHandlesAndThreadsAsTheyWere)
{
    OpenDialog();
    ASSERT_TRUE(Connected());
    // One round first, so that what the first loss makes once is there before counting.
    LoseConnection();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }, 10000));
    Sleep(300);
    const int threads = CountThreads();
    const int handles = CountHandles();

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool refuse = round % 2 == 1;
        m_resolver.SetUp(!refuse);
        const DWORD lost = LoseConnection();
        if (refuse) {
            ASSERT_TRUE(WaitUntil([&] { return !AttemptsSince(lost).empty(); }, 10000));
            m_resolver.SetUp(true);
        }
        ASSERT_TRUE(WaitUntil([&] { return Connected(); }, 10000));
    }
    Sleep(300);
    EXPECT_LE(CountThreads(), threads + 1);
    EXPECT_LE(CountHandles(), handles + 6);
}

} // namespace
