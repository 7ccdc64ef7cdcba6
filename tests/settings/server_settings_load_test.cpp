/*
 * Drives VLumbrixSettings through loads from the registry and checks the values, the record flags
 * and what the load writes back. Each case starts from empty product keys, stores its scenario's
 * values through Store, and may hold a named mutex so that a server looks like it is running; it
 * then calls ReadAll or a single reader and compares the results. FirstRun covers how the
 * connection target is chosen and stored in the Admin key, and FullLoad covers where each setting
 * comes from. The remaining tests cover the server probe, refused keys and per-user loading.
 */
#include "settings/server_settings.h"

#include <functional>
#include <string>
#include <vector>

#include "settings/system.h"
#include "tests/settings/product_keys.h"

namespace {

// Holds the server's mutex, as the running server does.
class ServerMutex
{
public:
    // If the create fails, the handle stays null and the destructor skips it.
    explicit ServerMutex(const wchar_t* name) : m_handle(CreateMutexW(nullptr, FALSE, name)) {}
    ~ServerMutex()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    // Copying is deleted so the handle is closed exactly once.
    ServerMutex(const ServerMutex&) = delete;
    ServerMutex& operator=(const ServerMutex&) = delete;

private:
    // Owned by this object from construction until destruction.
    HANDLE m_handle;
};

// The name the tests hold to make the server look like it is running. The probe test also uses the
// same name without the "Global\" prefix.
const wchar_t kGlobalServerMutex[] = L"Global\\GundraMutex";

// One registry value a scenario stores before the load.
struct Stored
{
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;
    // Ignored when text is set.
    DWORD number;
    const wchar_t* text; // null: the number is stored as REG_DWORD
};

Stored Number(HKEY root, const wchar_t* key, const wchar_t* name, DWORD number)
{
    return {root, key, name, number, nullptr};
}

// Stored as REG_SZ, the default type of PutText.
Stored Text(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* text)
{
    return {root, key, name, 0, text};
}

// Values are stored in list order, so a later entry with the same root, key and name overwrites an
// earlier one.
void Store(const std::vector<Stored>& values)
{
    for (const Stored& value : values) {
        if (value.text)
            PutText(value.root, value.key, value.name, value.text);
        else
            PutDword(value.root, value.key, value.name, value.number);
    }
}

// The first-run choice and the connection target after the full load.
struct FirstRunCase
{
    const char* name;
    std::vector<Stored> stored;
    bool serverRunning;
    // What the Admin key holds afterwards (a null server: nothing written).
    const wchar_t* adminServer;
    // The AdminPort expected in the Admin key after the load.
    DWORD adminPort;
    // Compared with both the stored ConnectionType and settings.connectionType.
    int connectionType;
    const wchar_t* connectHost;
    DWORD connectPort;
};

class FirstRun : public ProductKeysTest, public ::testing::WithParamInterface<FirstRunCase>
{
};

TEST_P(FirstRun, ChoosesAndStoresTheConnectionTarget)
{
    const FirstRunCase& c = GetParam();
    Store(c.stored);
    // When no server is meant to be running, an unrelated mutex is created instead, so the probe
    // has nothing to find.
    ServerMutex running(c.serverRunning ? kGlobalServerMutex : L"OrbentaTestUnrelatedMutex");
    VLumbrixSettings settings;
    settings.ReadAll();

    std::wstring server;
    DWORD port = 0;
    DWORD type = 0;
    // Every case expects all three Admin values after the load, including the empty Server that an
    // empty client list produces.
    EXPECT_TRUE(GetText(HKEY_CURRENT_USER, kAdminKey, L"Server", server));
    EXPECT_EQ(c.adminServer, server);
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"AdminPort", port));
    EXPECT_EQ(c.adminPort, port);
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", type));
    EXPECT_EQ(c.connectionType, static_cast<int>(type));
    EXPECT_EQ(c.connectionType, settings.connectionType);
    EXPECT_EQ(c.connectHost, settings.GetConnectHost());
    EXPECT_EQ(c.connectPort, settings.GetConnectPort());
}

const HKEY HKCU = HKEY_CURRENT_USER;
const HKEY HKLM = HKEY_LOCAL_MACHINE;

// 26 hosts in 311 characters, more than the 254 the admin server field holds.
std::wstring LongServerList()
{
    std::wstring list;
    for (wchar_t letter = L'a'; letter <= L'z'; ++letter)
        list += std::wstring(list.empty() ? L"" : L";") + L"mon-" + letter + L".local";
    return list;
}

// Built once so that the cases can keep pointers into it for the whole run.
const std::wstring kLongServerList = LongServerList();

// Taken together, the cases give the choice. A stored Admin target with both Server and
// ConnectionType is kept, even a long list or an unknown type, and an unknown type connects like a
// remote one. Otherwise, InstallServer 1 or a running server gives "localhost", type 1 and the
// Server key's AdminPort (default 7221). Failing that, the first host of the client Server list is
// used, with the twin winning over the key, together with the client AdminPort and type 2. For a
// stored type 1, the connection uses the Server key's port.
const FirstRunCase kFirstRunCases[] = {
    {"InstallServerChoosesTheLocalServer",
     {Number(HKLM, kServerKey, L"InstallServer", 1)},
     false,
     L"localhost",
     7221,
     1,
     L"127.0.0.1",
     7221},
    {"LocalServerWithItsOwnPortAndAddress",
     {Number(HKLM, kServerKey, L"InstallServer", 1), Number(HKLM, kServerKey, L"AdminPort", 7300),
      Text(HKLM, kServerKey, L"AdminBindAddress", L"10.0.0.5")},
     false,
     L"localhost",
     7300,
     1,
     L"10.0.0.5",
     7300},
    {"RunningServerChoosesTheLocalServer", {}, true, L"localhost", 7221, 1, L"127.0.0.1", 7221},
    {"OtherwiseTheFirstHostOfTheClientList",
     {Text(HKLM, kClientKey, L"Server", L"alpha;beta")},
     false,
     L"alpha",
     7221,
     2,
     L"alpha",
     7221},
    {"TheClientAdminPortGoesWithIt",
     {Text(HKLM, kClientKey, L"Server", L"alpha;beta"), Number(HKLM, kClientKey, L"AdminPort", 7400)},
     false,
     L"alpha",
     7400,
     2,
     L"alpha",
     7400},
    {"AnEmptyClientListStoresAnEmptyServer", {}, false, L"", 7221, 2, L"", 7221},
    {"APolicyServerListWins",
     {Text(HKLM, kClientKey, L"Server", L"alpha"), Text(HKLM, kClientPolicyKey, L"Server", L"policyhost;x"),
      Number(HKLM, kClientPolicyKey, L"AdminPort", 7500)},
     false,
     L"policyhost",
     7500,
     2,
     L"policyhost",
     7500},
    {"ARemoteTypeWithoutServerChoosesAgain",
     {Number(HKCU, kAdminKey, L"ConnectionType", 2), Number(HKLM, kServerKey, L"InstallServer", 1)},
     false,
     L"localhost",
     7221,
     1,
     L"127.0.0.1",
     7221},
    {"AServerWithoutTypeChoosesAgain",
     {Text(HKCU, kAdminKey, L"Server", L"delta"), Text(HKLM, kClientKey, L"Server", L"alpha")},
     false,
     L"alpha",
     7221,
     2,
     L"alpha",
     7221},
    {"AnUnknownTypeIsKeptAndTreatedAsRemote",
     {Number(HKCU, kAdminKey, L"ConnectionType", 7), Text(HKCU, kAdminKey, L"Server", L"gamma"),
      Number(HKCU, kAdminKey, L"AdminPort", 7600), Number(HKLM, kServerKey, L"InstallServer", 1)},
     false,
     L"gamma",
     7600,
     7,
     L"gamma",
     7600},
    {"ALongStoredServerListIsKept",
     {Text(HKCU, kAdminKey, L"Server", kLongServerList.c_str()), Number(HKCU, kAdminKey, L"AdminPort", 9000),
      Number(HKCU, kAdminKey, L"ConnectionType", 2)},
     false,
     kLongServerList.c_str(),
     9000,
     2,
     L"mon-a.local",
     9000},
    {"ALongStoredServerListWinsOverTheClientList",
     {Text(HKCU, kAdminKey, L"Server", kLongServerList.c_str()), Number(HKCU, kAdminKey, L"AdminPort", 9000),
      Number(HKCU, kAdminKey, L"ConnectionType", 2), Text(HKLM, kClientKey, L"Server", L"alpha;beta")},
     false,
     kLongServerList.c_str(),
     9000,
     2,
     L"mon-a.local",
     9000},
    {"AStoredLocalTargetIsKept",
     {Number(HKCU, kAdminKey, L"ConnectionType", 1), Text(HKCU, kAdminKey, L"Server", L"localhost"),
      Number(HKCU, kAdminKey, L"AdminPort", 7600), Number(HKLM, kServerKey, L"AdminPort", 7300)},
     false,
     L"localhost",
     7600,
     1,
     L"127.0.0.1",
     7300},
};

// The case name becomes the test name, so each one must be a valid, unique identifier.
INSTANTIATE_TEST_SUITE_P(Registry, FirstRun, ::testing::ValuesIn(kFirstRunCases),
                         [](const testing::TestParamInfo<FirstRunCase>& info) { return info.param.name; });

using ServerSettingsLoadTest = ProductKeysTest;

// The server's mutex is global from Windows 2000 on, unless the settings say otherwise.
TEST_F(ServerSettingsLoadTest, TheServerProbeLooksForTheMutexAndLeavesNoneBehind)
{
    // Example: NT 6 with noGlobalPrefix set finds the bare name, and NT 4 and the Windows platform
    // find the bare name as well. The expected value is compared with IsServerRunning's result as
    // an int, where 1 means found.
    struct Case
    {
        DWORD platformId;
        DWORD major;
        bool noGlobalPrefix;
        const wchar_t* held; // null: no mutex held
        int expected;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 6, false, nullptr, 0},
        {VER_PLATFORM_WIN32_NT, 6, false, kGlobalServerMutex, 1},
        {VER_PLATFORM_WIN32_NT, 5, false, kGlobalServerMutex, 1},
        {VER_PLATFORM_WIN32_NT, 6, true, L"GundraMutex", 1},
        {VER_PLATFORM_WIN32_NT, 6, true, nullptr, 0},
        {VER_PLATFORM_WIN32_NT, 4, false, L"GundraMutex", 1},
        {VER_PLATFORM_WIN32_NT, 4, false, nullptr, 0},
        {VER_PLATFORM_WIN32_WINDOWS, 4, false, L"GundraMutex", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "platform " << c.platformId << " major " << c.major << ", noGlobalPrefix "
                     << c.noGlobalPrefix << ", held " << (c.held ? "yes" : "no"));
        // Through TestPlatform, the settings see this platform id and major version instead of the
        // real ones.
        m_platform.PretendVersion(c.platformId, c.major);
        // When no mutex is to be held, an unrelated one keeps the object on the stack without
        // giving the probe anything to find.
        ServerMutex held(c.held ? c.held : L"OrbentaTestUnrelatedMutex");
        VLumbrixSettings settings;
        settings.noGlobalPrefix = c.noGlobalPrefix;
        EXPECT_EQ(c.expected, settings.IsServerRunning());
    }
    // Every ServerMutex from the loop is gone by now, so a name that can still be opened here
    // would be a handle the probe left open.
    for (const wchar_t* name : {kGlobalServerMutex, L"GundraMutex"}) {
        HANDLE left = OpenMutexW(SYNCHRONIZE, FALSE, name);
        EXPECT_EQ(nullptr, left);
        if (left)
            CloseHandle(left);
    }
}

TEST_F(ServerSettingsLoadTest, AnEmptyAdminLoginBecomesTheDefaultInMemoryOnly)
{
    Store({Text(HKCU, kAdminKey, L"AdminLogin", L""), Text(HKCU, kAdminKey, L"Server", L"host"),
           Number(HKCU, kAdminKey, L"ConnectionType", 2)});
    VLumbrixSettings settings;
    // adminLogin holds the default in place of the empty text, but nothing is written back, so the
    // stored value stays empty.
    settings.ReadAdminKey();
    EXPECT_STREQ(L"Administrator", settings.adminLogin);
    std::wstring stored;
    EXPECT_TRUE(GetText(HKCU, kAdminKey, L"AdminLogin", stored));
    EXPECT_EQ(L"", stored);
}

// The full load over scenarios of stored values; each checks what the values give.
struct LoadCase
{
    const char* name;
    std::vector<Stored> stored;
    // Runs against the loaded object; the EXPECTs inside the lambda report to the running test.
    std::function<void(const VLumbrixSettings&)> check;
};

class FullLoad : public ProductKeysTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(FullLoad, LoadsTheValues)
{
    // The scenario's values are stored first, so the fixed Admin target stored next overwrites any
    // scenario entry with the same name.
    Store(GetParam().stored);
    // A stored target keeps the first-run choice out of these cases.
    Store({Text(HKCU, kAdminKey, L"Server", L"host"), Number(HKCU, kAdminKey, L"ConnectionType", 2)});
    VLumbrixSettings settings;
    // The full load, including the probes and the first-run choice.
    settings.ReadAll();
    GetParam().check(settings);
}

const LoadCase kLoadCases[] = {
    {"NothingStoredGivesTheDefaults",
     {},
     [](const VLumbrixSettings& s) {
         EXPECT_EQ(0, s.isServerConfigNotEditable);
         // With nothing stored, the SSL mode record holds its default of 0.
         EXPECT_EQ(0u, s.ctiSslModeRecord.value);
         EXPECT_TRUE(s.enableOutlookAndMapi);
         EXPECT_TRUE(s.enableLotusNotes);
         EXPECT_TRUE(s.enableTobit);
         // Each machine and user pair agrees with its record on the default of 1.
         EXPECT_EQ(1u, s.clientAutoStartMachine);
         EXPECT_EQ(1u, s.clientAutoStartUser);
         EXPECT_EQ(1u, s.clientAutoStartRecord.value);
         EXPECT_TRUE(s.enableOutlookAddInMachine);
         EXPECT_TRUE(s.enableOutlookAddInUser);
         EXPECT_EQ(1u, s.enableOutlookAddInRecord.value);
         // The ports default to 7221 and 7220. A value that comes from no place has found set to
         // false.
         EXPECT_EQ(7221u, s.adminPortRecord.value);
         EXPECT_EQ(7220u, s.clientPortRecord.value);
         EXPECT_FALSE(s.adminPortRecord.found);
         EXPECT_EQ(7, s.multilineLanguage);
         EXPECT_EQ(20000u, s.multilineNetTimeOut);
         EXPECT_EQ(0u, s.machineSettingsReadOnly);
     }},
    {"ServerKeyValues",
     {Number(HKLM, kServerKey, L"Language", 9), Number(HKLM, kServerKey, L"ClientPort", 8220),
      Number(HKLM, kServerKey, L"CtiPort", 8222), Number(HKLM, kServerKey, L"CtiSSLMode", 1),
      Number(HKLM, kServerKey, L"TransferAnnouncementSecondsTimeout", 30),
      Text(HKLM, kServerKey, L"Login", L"root")},
     [](const VLumbrixSettings& s) {
         // Each Server key value arrives in its own field, the number and the text alike.
         EXPECT_EQ(9, s.serverLanguage);
         EXPECT_EQ(8220u, s.serverClientPort);
         EXPECT_EQ(8222u, s.serverCtiPort);
         EXPECT_EQ(1u, s.serverCtiSslMode);
         EXPECT_EQ(30u, s.transferAnnouncementSecondsTimeout);
         EXPECT_STREQ(L"root", s.serverLogin);
     }},
    {"PolicyIsServerConfigNotEditableWins",
     {Number(HKLM, kClientPolicyKey, L"IsServerConfigNotEditable", 1),
      Number(HKLM, kClientKey, L"IsServerConfigNotEditable", 0)},
     [](const VLumbrixSettings& s) { EXPECT_EQ(1, s.isServerConfigNotEditable); }},
    {"PolicyIsServerConfigNotEditableOfMinusOneCountsAsAbsent",
     {Number(HKLM, kClientPolicyKey, L"IsServerConfigNotEditable", 0xFFFFFFFF),
      Number(HKLM, kClientKey, L"IsServerConfigNotEditable", 1)},
     [](const VLumbrixSettings& s) { EXPECT_EQ(1, s.isServerConfigNotEditable); }},
    {"CtiSslModeIsClamped",
     {Number(HKLM, kClientKey, L"CtiSSLMode", 5)},
     [](const VLumbrixSettings& s) {
         // CtiSSLMode 5 is clamped down to 2, yet the record still reports found.
         EXPECT_EQ(2u, s.ctiSslModeRecord.value);
         EXPECT_TRUE(s.ctiSslModeRecord.found);
     }},
    {"PolicyPortsAreLocked",
     {Number(HKLM, kClientPolicyKey, L"ClientPort", 9220), Number(HKLM, kClientKey, L"CtiPort", 9222)},
     [](const VLumbrixSettings& s) {
         // A port from the policy twin is locked with reason 2, while the ordinary CtiPort stays
         // unlocked.
         EXPECT_EQ(9220u, s.clientPortRecord.value);
         EXPECT_TRUE(s.clientPortRecord.locked);
         EXPECT_EQ(2, s.clientPortRecord.lockReason);
         EXPECT_EQ(9222u, s.ctiPortRecord.value);
         EXPECT_FALSE(s.ctiPortRecord.locked);
     }},
    {"OutlookNeedsMapiToo",
     {Number(HKCU, kCtiMainKey, L"EnableOutlook", 1), Number(HKCU, kCtiMainKey, L"EnableMAPI", 0),
      Number(HKLM, kCtiMainPolicyKey, L"EnableTobit", 0)},
     [](const VLumbrixSettings& s) {
         // EnableOutlook set to 1 is not enough while EnableMAPI is 0. LotusNotes keeps its
         // default, and the machine twin of CtiMain turns Tobit off.
         EXPECT_FALSE(s.enableOutlookAndMapi);
         EXPECT_TRUE(s.enableLotusNotes);
         EXPECT_FALSE(s.enableTobit);
     }},
    {"TheCtiMainLanguageOverridesTheClientLanguage",
     {Number(HKLM, kClientKey, L"Language", 9), Number(HKCU, kCtiMainKey, L"Language", 7)},
     [](const VLumbrixSettings& s) { EXPECT_EQ(7, s.clientLanguage); }},
    {"TheClientLanguageStandsAlone",
     {Number(HKLM, kClientKey, L"Language", 9)},
     [](const VLumbrixSettings& s) { EXPECT_EQ(9, s.clientLanguage); }},
    {"MachineValuesAreTheDefaultsOfTheUserValues",
     {Number(HKLM, kClientKey, L"IgnoreConnectFailed", 1), Number(HKLM, kClientKey, L"ClientAutoStart", 0),
      Number(HKCU, kClientKey, L"EnableOutlookAddIn", 0)},
     [](const VLumbrixSettings& s) {
         // Machine values become the defaults of the user reads. With only machine values stored,
         // the user fields copy them (1 and 0). A user EnableOutlookAddIn of 0 overrides the
         // machine's true, and the record follows the user value and reports found.
         EXPECT_EQ(1u, s.ignoreConnectFailedMachine);
         EXPECT_EQ(1u, s.ignoreConnectFailedUser);
         EXPECT_EQ(0u, s.clientAutoStartMachine);
         EXPECT_EQ(0u, s.clientAutoStartUser);
         EXPECT_EQ(0u, s.clientAutoStartRecord.value);
         EXPECT_TRUE(s.enableOutlookAddInMachine);
         EXPECT_FALSE(s.enableOutlookAddInUser);
         EXPECT_EQ(0u, s.enableOutlookAddInRecord.value);
         EXPECT_TRUE(s.enableOutlookAddInRecord.found);
     }},
    {"PlainClientNumbersAndTexts",
     {Number(HKLM, kClientKey, L"NetTimeOut", 5000), Number(HKLM, kClientKey, L"UseIcons", 0),
      Number(HKLM, kClientKey, L"HostLocation", 3), Text(HKLM, kClientKey, L"ACUInstanceKey", L"acu"),
      Text(HKCU, kClientKey, L"CustomUserName", L"jane"),
      Number(HKCU, kClientKey, L"CustomUserLoginOption", 2)},
     [](const VLumbrixSettings& s) {
         EXPECT_EQ(5000u, s.netTimeOutRecord.value);
         EXPECT_FALSE(s.netTimeOutRecord.found);
         EXPECT_EQ(0u, s.useIconsRecord.value);
         EXPECT_EQ(3u, s.hostLocationRecord.value);
         // Texts from both hives of the Client key reach their plain string fields.
         EXPECT_EQ(L"acu", s.acuInstanceKey);
         EXPECT_EQ(L"jane", s.customUserName);
         EXPECT_EQ(2u, s.customUserLoginOptionRecord.value);
     }},
    {"MultilineValues",
     {Number(HKLM, kMultilineKey, L"Language", 0), Number(HKLM, kMultilineKey, L"ClientPort", 8000),
      Number(HKLM, kMultilineKey, L"AllowLineEdit", 0),
      Number(HKLM, kMultilineKey, L"TLSRequireValidCert", 1), Text(HKLM, kMultilineKey, L"Server", L"m1;m2")},
     [](const VLumbrixSettings& s) {
         // A Multiline Language of 0 stays 0, unlike the server and client languages in the test
         // below.
         EXPECT_EQ(0, s.multilineLanguage);
         EXPECT_EQ(8000u, s.multilineClientPort);
         EXPECT_EQ(0u, s.allowLineEdit);
         EXPECT_EQ(1u, s.tlsRequireValidCert);
         EXPECT_STREQ(L"m1;m2", s.multilineServer);
     }},
};

// As for FirstRun, each case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Registry, FullLoad, ::testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(ServerSettingsLoadTest, LanguagesOfZeroBecomeTheUserInterfaceLanguage)
{
    // A stored server Language of 256 and a missing client language both come out as
    // UiPrimaryLanguage(). The last check keeps the test from passing on a zero result.
    Store({Number(HKLM, kServerKey, L"Language", 256), Text(HKCU, kAdminKey, L"Server", L"host"),
           Number(HKCU, kAdminKey, L"ConnectionType", 2)});
    VLumbrixSettings settings;
    settings.ReadAll();
    EXPECT_EQ(UiPrimaryLanguage(), settings.serverLanguage);
    EXPECT_EQ(UiPrimaryLanguage(), settings.clientLanguage);
    EXPECT_NE(0, settings.serverLanguage);
}

TEST_F(ServerSettingsLoadTest, TheLoadWritesTheProbes)
{
    Store({Text(HKCU, kAdminKey, L"Server", L"host"), Number(HKCU, kAdminKey, L"ConnectionType", 2)});
    VLumbrixSettings settings;
    settings.ReadAll();
    DWORD probe = 0;
    // A machine-wide load writes the probe into the user copies of Client and CtiMain and into the
    // machine Server key. All of these writes succeed here, so machineSettingsReadOnly is 0 and
    // the Client key stays writable.
    for (const wchar_t* key : {kClientKey, kCtiMainKey}) {
        EXPECT_TRUE(GetDword(HKCU, key, L"RegCheck", probe));
        EXPECT_EQ(1u, probe);
    }
    EXPECT_TRUE(GetDword(HKLM, kServerKey, L"RegCheck", probe));
    EXPECT_EQ(1u, probe);
    EXPECT_EQ(0u, settings.machineSettingsReadOnly);
    EXPECT_FALSE(settings.clientKeySettings.noWriteAccess);
}

TEST_F(ServerSettingsLoadTest, AUserWhoMayNotWriteTheMachineKeysLoadsAllTheSame)
{
    Store({Text(HKCU, kAdminKey, L"Server", L"host"), Number(HKCU, kAdminKey, L"ConnectionType", 2),
           Number(HKLM, kClientKey, L"ClientPort", 8220)});
    // Only the machine Server key is refused, so its probe fails and machineSettingsReadOnly
    // becomes 1. Values from other keys and the Admin target still load.
    m_platform.Refuse(HKLM, kServerKey);
    VLumbrixSettings settings;
    settings.ReadAll();
    EXPECT_EQ(1u, settings.machineSettingsReadOnly);
    DWORD probe = 0;
    EXPECT_FALSE(GetDword(HKLM, kServerKey, L"RegCheck", probe));
    EXPECT_EQ(8220u, settings.clientPortRecord.value);
    EXPECT_EQ(L"host", settings.GetConnectHost());
}

TEST_F(ServerSettingsLoadTest, AReadOnlyClientKeyLocksItsMachineValues)
{
    Store({Text(HKCU, kAdminKey, L"Server", L"host"), Number(HKCU, kAdminKey, L"ConnectionType", 2),
           Number(HKLM, kClientKey, L"ClientPort", 8220)});
    // Refusing the user Client key makes its probe set noWriteAccess. The machine-wide client
    // ports are then locked with reason 1, while customUserLoginOption, which is read from the
    // user hive, stays unlocked.
    m_platform.Refuse(HKCU, kClientKey);
    VLumbrixSettings settings;
    settings.ReadAll();
    EXPECT_TRUE(settings.clientKeySettings.noWriteAccess);
    EXPECT_TRUE(settings.clientPortRecord.locked);
    EXPECT_EQ(1, settings.clientPortRecord.lockReason);
    EXPECT_TRUE(settings.adminPortRecord.locked);
    EXPECT_FALSE(settings.customUserLoginOptionRecord.locked);
}

TEST_F(ServerSettingsLoadTest, PerUserSettingsReadTheUserHiveAndSkipTheMachineProbe)
{
    Store({Text(HKCU, kAdminKey, L"Server", L"host"), Number(HKCU, kAdminKey, L"ConnectionType", 2),
           Number(HKCU, kServerKey, L"ClientPort", 8220), Number(HKLM, kServerKey, L"ClientPort", 9220),
           Number(HKLM, kServerKey, L"TransferAnnouncementSecondsTimeout", 30),
           Number(HKCU, kServerKey, L"TransferAnnouncementSecondsTimeout", 40),
           Number(HKCU, kClientKey, L"CtiPort", 8222)});
    VLumbrixSettings settings;
    // perUser is set before ReadAll. The Server key's ClientPort then comes from the user hive
    // (8220 rather than 9220), while TransferAnnouncementSecondsTimeout still comes from the
    // machine (30, not 40). The machine probe is skipped, so machineSettingsReadOnly is 1 and no
    // RegCheck appears in the machine key.
    settings.perUser = true;
    settings.ReadAll();
    EXPECT_EQ(8220u, settings.serverClientPort);
    EXPECT_EQ(30u, settings.transferAnnouncementSecondsTimeout);
    EXPECT_EQ(8222u, settings.ctiPortRecord.value);
    EXPECT_EQ(1u, settings.machineSettingsReadOnly);
    DWORD probe = 0;
    EXPECT_FALSE(GetDword(HKLM, kServerKey, L"RegCheck", probe));
}

} // namespace
