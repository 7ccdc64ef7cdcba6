/*
 * Tests how VLumbrixSettings picks the host and port to connect to. It also tests how SetServer
 * and SetConnectionType store them in memory and write them under kAdminKey in HKEY_CURRENT_USER.
 * The tests run in the ProductKeysTest fixture, whose helpers read and write registry values and
 * whose m_platform can refuse writes to a key. The last test stores targets from one thread while
 * another thread reads them, and checks that each read returns a host and a port that were stored.
 */
#include "settings/server_settings.h"

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>

#include "tests/settings/product_keys.h"

namespace {

using ConnectionTargetTest = ProductKeysTest;

TEST_F(ConnectionTargetTest, ARemoteHostIsTheFirstTokenOfTheAdminServer)
{
    struct Case
    {
        const wchar_t* adminServer;
        const wchar_t* host;
    } cases[] = {
        {L"alpha", L"alpha"},
        {L"alpha;beta", L"alpha"},
        {L";;alpha;beta", L"alpha"},
        {L";;;", L";;;"},
        {L"", L""},
        {L"  alpha  ;beta", L"  alpha  "},
    };
    VLumbrixSettings settings;
    // Connection types 2, 7 and -1 all take the host from adminServer and the port from adminPort.
    // The host is the first non-empty token between semicolons, or the whole text when every token
    // is empty, with spaces kept; ";;alpha;beta" gives "alpha".
    for (int type : {2, 7, -1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", server \"" << c.adminServer << "\"");
            settings.connectionType = type;
            wcscpy(settings.adminServer, c.adminServer);
            settings.adminPort = 7600;
            EXPECT_EQ(c.host, settings.GetConnectHost());
            EXPECT_EQ(7600u, settings.GetConnectPort());
        }
    }
}

TEST_F(ConnectionTargetTest, TheLocalServerIsReachedAtItsAdminBindAddress)
{
    VLumbrixSettings settings;
    wcscpy(settings.adminServer, L"localhost");
    settings.serverAdminPort = 7300;
    settings.adminPort = 7600;
    EXPECT_EQ(L"127.0.0.1", settings.GetConnectHost());
    EXPECT_EQ(7300u, settings.GetConnectPort());
    wcscpy(settings.adminBindAddress, L"10.0.0.5");
    EXPECT_EQ(L"10.0.0.5", settings.GetConnectHost());
}

TEST_F(ConnectionTargetTest, ServerListEntriesCountEmptyOnes)
{
    struct Case
    {
        const wchar_t* list;
        int index;
        const wchar_t* entry;
    } cases[] = {
        {L"a;b;c", 0, L"a"},  {L"a;b;c", 2, L"c"},   {L"a;b;c", 3, L""},     {L"a;b;c", -1, L"a;b;c"},
        {L"a;b;c", -5, L"a"}, {L";host", 0, L""},    {L";host", 1, L"host"}, {L"a;;c", 1, L""},
        {L"a;;c", 2, L"c"},   {L" a ;b", 0, L" a "}, {L"", 0, L""},
    };
    // Entries are counted between semicolons with empty ones included, so "a;;c" has "c" at index
    // 2. An index past the end gives an empty text, -1 gives the whole list and -5 gives the first
    // entry.
    VLumbrixSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.list << "\" " << c.index);
        settings.serverListRecord.text = c.list;
        EXPECT_EQ(c.entry, settings.GetServerListEntry(c.index));
    }
}

TEST_F(ConnectionTargetTest, SetServerStoresAndWritesHostAndPort)
{
    VLumbrixSettings settings;
    EXPECT_EQ(0, settings.SetServer(L"alpha", 7400));
    EXPECT_STREQ(L"alpha", settings.adminServer);
    EXPECT_EQ(7400u, settings.adminPort);

    // Port 0 keeps the port and writes it again.
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", 1);
    // The value 1 planted just before makes the rewrite visible: after the call the stored
    // AdminPort reads 7400.
    EXPECT_EQ(0, settings.SetServer(L"beta", 0));
    EXPECT_EQ(7400u, settings.adminPort);
    DWORD port = 0;
    std::wstring host;
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", port));
    EXPECT_EQ(7400u, port);
    EXPECT_TRUE(GetText(HKEY_CURRENT_USER, kAdminKey, L"Server", host));
    EXPECT_EQ(L"beta", host);

    // A 300-character host is cut to its first 254 characters, both in adminServer and in the
    // Server value written to the registry.
    std::wstring longHost(300, L'h');
    EXPECT_EQ(0, settings.SetServer(longHost.c_str(), 7401));
    EXPECT_EQ(longHost.substr(0, 254), settings.adminServer);
    EXPECT_TRUE(GetText(HKEY_CURRENT_USER, kAdminKey, L"Server", host));
    EXPECT_EQ(longHost.substr(0, 254), host);
}

TEST_F(ConnectionTargetTest, ARefusedWriteIsReportedAndTheTargetStillChanges)
{
    // With writes to the key refused, SetServer reports ERROR_ACCESS_DENIED, yet the in-memory
    // target still changes and the key is never created.
    m_platform.Refuse(HKEY_CURRENT_USER, kAdminKey);
    VLumbrixSettings settings;
    EXPECT_EQ(ERROR_ACCESS_DENIED, settings.SetServer(L"alpha", 7400));
    EXPECT_EQ(0, settings.SetConnectionType(ConnectionTypeRemote));
    EXPECT_EQ(L"alpha", settings.GetConnectHost());
    EXPECT_EQ(7400u, settings.GetConnectPort());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kAdminKey));
}

TEST_F(ConnectionTargetTest, SetConnectionTypeStoresAndWritesTheType)
{
    VLumbrixSettings settings;
    EXPECT_EQ(0, settings.SetConnectionType(ConnectionTypeRemote));
    EXPECT_EQ(ConnectionTypeRemote, settings.connectionType);
    DWORD type = 0;
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", type));
    EXPECT_EQ(2u, type);
}

// The GUI thread stores new targets while the reconnect worker reads them: every host the
// worker sees is one that was stored, whole, and every port one that was stored.
TEST_F(ConnectionTargetTest, AReaderNeverSeesAHalfStoredTarget)
{
    // The first host is 200 'a' characters followed by a second token, so a whole read gives
    // exactly those 200 characters. Any other host text, such as a cut-short or mixed one, counts
    // as bad.
    const std::wstring hosts[] = {std::wstring(200, L'a') + L";second", L"b"};
    const DWORD ports[] = {1000, 2000};
    const int kStores = 400;

    VLumbrixSettings settings;
    settings.SetConnectionType(ConnectionTypeRemote);
    settings.SetServer(hosts[0].c_str(), ports[0]);
    std::atomic<bool> storing(true);
    std::atomic<int> reads(0);
    std::atomic<int> badHosts(0);
    std::atomic<int> badPorts(0);
    std::thread reader([&] {
        while (storing.load()) {
            // Port and host are read by separate calls, so each is checked on its own, not on
            // whether both came from the same store.
            DWORD port = settings.GetConnectPort();
            VString host = settings.GetConnectHost();
            if (host != std::wstring(200, L'a') && host != L"b")
                ++badHosts;
            if (port != ports[0] && port != ports[1])
                ++badPorts;
            ++reads;
        }
    });
    // 400 stores alternate between the two targets while the reader loops.
    for (int i = 0; i < kStores; ++i)
        settings.SetServer(hosts[i % 2].c_str(), ports[i % 2]);
    storing = false;
    reader.join();
    EXPECT_EQ(0, badHosts.load());
    EXPECT_EQ(0, badPorts.load());
    // At least one read must have happened for the zero counts to mean anything.
    EXPECT_GT(reads.load(), 0);
}

} // namespace
