/*
 * Checks the system helpers: string loading from the module's per-language string tables with
 * fallback, module and system folders, registry text reads, version and Terminal Server checks,
 * interface language detection, and starting another program. WithFakePlatform installs
 * FakePlatform through SetPlatform for each test and puts the previous platform back in TearDown.
 * Version, language, Terminal Server suite and system folder queries then answer from fields the
 * test sets. Tests that touch the real registry use keys of their own and delete them afterwards,
 * or put back the value they changed.
 */
#include "settings/system.h"

#include "net/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_folder.h"
#include "tests/support/wait_until.h"

namespace {

// Stands for systems Wine cannot be; the system folder can be pointed at a test folder.
class FakePlatform : public VPlatform
{
public:
    bool VersionInfo(OSVERSIONINFOW* info) override
    {
        // A size larger than OSVERSIONINFOW marks the extended structure. Failing it when
        // extendedKnown is false lets a test show that a check does not depend on the extended
        // query.
        if (!versionKnown || (info->dwOSVersionInfoSize > sizeof(OSVERSIONINFOW) && !extendedKnown))
            return false;
        info->dwPlatformId = platformId;
        info->dwMajorVersion = major;
        return true;
    }
    // This packs the value in the layout GetVersion uses: high bit set on systems other than NT,
    // major version in the low byte. Platform 1 with major 4 gives 0x80000004.
    DWORD Version() override { return (platformId == VER_PLATFORM_WIN32_NT ? 0 : 0x80000000) | major; }
    LANGID UserDefaultUiLanguage() override { return uiLanguage; }
    bool TerminalServerSuite() override { return terminalSuite; }
    UINT SystemDirectory(wchar_t* buffer, UINT size) override
    {
        if (systemDirectory.empty()) {
            // With no test folder set, the real system folder is reported.
            return VPlatform::SystemDirectory(buffer, size);
        }
        // lstrcpynW cuts the copy to size characters, terminator included, while the returned
        // length stays that of the whole path.
        lstrcpynW(buffer, systemDirectory.c_str(), static_cast<int>(size));
        return static_cast<UINT>(systemDirectory.size());
    }

    bool versionKnown = true;
    // NT 4 before its sixth service pack refuses the extended version structure.
    bool extendedKnown = true;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 6;
    LANGID uiLanguage = 0;
    bool terminalSuite = false;
    std::wstring systemDirectory;
};

class WithFakePlatform : public testing::Test
{
protected:
    // SetPlatform hands back the platform it replaces, which TearDown reinstates so later tests
    // see the real one.
    void SetUp() override { m_previous = SetPlatform(&m_platform); }
    void TearDown() override { SetPlatform(m_previous); }

    FakePlatform m_platform;

private:
    VPlatform* m_previous = nullptr;
};

// Strings by language, from this program's own string tables (resources/strings.rc).

TEST(LoadStringInLanguageTest, LanguageTableRows)
{
    // The language values are primary language identifiers, and string 100 of each table holds
    // that language's code.
    const struct
    {
        BYTE language;
        const wchar_t* code;
    } rows[] = {{9, L"uk"},  {7, L"de"},  {12, L"fr"}, {16, L"it"}, {19, L"nl"}, {10, L"sp"}, {20, L"no"},
                {21, L"pl"}, {17, L"jp"}, {14, L"hu"}, {31, L"tu"}, {25, L"ru"}, {18, L"ko"}};
    VSystemUtil util;
    for (const auto& row : rows) {
        EXPECT_STREQ(util.LoadStringInLanguage(row.language, 100), row.code) << int(row.language);
    }
}

TEST(LoadStringInLanguageTest, BlocksAndFallbacks)
{
    const struct
    {
        BYTE language;
        UINT id;
        // String IDs are grouped into resource blocks of sixteen, block id / 16 + 1, so IDs 15 and
        // 16 lie in different blocks.
        const wchar_t* text;
    } cases[] = {
        {9, 15, L"en 15"}, // last entry of block 1
        {9, 16, L"en 16"}, // first entry of block 2
        {9, 31, L"en 31"}, // last entry of block 2
        {7, 15, L"de 15"},  {7, 31, L"de 31"},
        {7, 16, L"en 16"},                // German block 2 exists, its entry 0 is empty: English
        {7, 40, L"en 40"},                // German block 3 lacks entry 40: English
        {7, 42, L"de 42"},  {9, 42, L""}, // English lacks it: no further retry
        {20, 16, L"no 16"},               // Norwegian is 0x0814
        {20, 15, L"en 15"},               // no Norwegian block 1: English
        {3, 15, L"de 15"},                // a language in no row reads German first
        {3, 16, L"en 16"},                // ... then English
        {0, 15, L"de 15"},  {12, 999, L""},
    };
    // A single object serves all cases, so each lookup must be independent of the one before it.
    VSystemUtil util;
    for (const auto& c : cases) {
        EXPECT_STREQ(util.LoadStringInLanguage(c.language, c.id), c.text) << int(c.language) << " " << c.id;
    }
}

TEST(LoadStringInLanguageTest, LongEntryIsCutToTheWorkBuffer)
{
    std::wstring expected;
    while (expected.size() < 499) {
        expected += L"0123456789";
    }
    // The returned text holds 499 characters, cut from the longer entry.
    expected.resize(499);
    VSystemUtil util;
    EXPECT_EQ(std::wstring(util.LoadStringInLanguage(9, 50)), expected);
}

TEST(LoadStringInLanguageTest, NullModuleGivesEmptyWithoutRetry)
{
    VSystemUtil util;
    // With no module the lookup gives an empty string for German too, so there is no fallback to
    // another language.
    util.m_hModule = nullptr;
    EXPECT_STREQ(util.LoadStringInLanguage(9, 15), L"");
    EXPECT_STREQ(util.LoadStringInLanguage(7, 15), L"");
}

TEST(LoadStringInLanguageTest, SharedBufferIsOverwritten)
{
    VSystemUtil util;
    const wchar_t* first = util.LoadStringInLanguage(9, 15);
    const wchar_t* second = util.LoadStringInLanguage(7, 15);
    // Both calls return the same pointer, so the second lookup overwrote the text the first one
    // returned.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, L"de 15");
}

// Folders.

TEST(FolderTest, ModuleDirectory)
{
    VSystemUtil util;
    // A new object takes the running program's module, so its folder is the folder of this test
    // program.
    EXPECT_EQ(util.m_hModule, GetModuleHandleW(nullptr));
    EXPECT_EQ(std::wstring(util.GetModuleDirectory()), Folder(ModulePath(nullptr)));

    util.m_hModule = GetModuleHandleW(L"kernel32.dll");
    EXPECT_EQ(std::wstring(util.GetModuleDirectory()), Folder(ModulePath(util.m_hModule)));

    // 0x10 is no loaded module, so no path can be found and the folder comes back empty.
    util.m_hModule = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x10));
    EXPECT_STREQ(util.GetModuleDirectory(), L"");
}

TEST(FolderTest, SystemDirectory)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The system folder is returned with a trailing backslash.
    EXPECT_EQ(std::wstring(GetSystemDirectoryPath()), std::wstring(system) + L"\\");
}

TEST(FolderTest, AddBackslash)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* result;
    } cases[] = {
        {L"", L""}, {L"C:\\Tools", L"C:\\Tools\\"}, {L"C:\\Tools\\", L"C:\\Tools\\"}, {L"C:", L"C:\\"}};
    for (const auto& c : cases) {
        wchar_t buffer[32];
        lstrcpynW(buffer, c.path, 32);
        AddBackslash(buffer);
        EXPECT_STREQ(buffer, c.result);
    }
}

// ReadRegistryString against the real registry, a fresh key per case.

class ReadRegistryStringTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The key name is taken from the test's name, so each test works in a key of its own.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::wstring(L"Software\\OrbentaSystemTest\\") +
                 std::wstring(info->name(), info->name() + strlen(info->name()));
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &m_key, nullptr),
                  ERROR_SUCCESS);
        // These variables are what the REG_EXPAND_SZ values below expand; ORBENTA_HUGE is 300
        // characters long.
        SetEnvironmentVariableW(L"ORBENTA_ALPHABET", L"abcdefghijklmnopqrstuvwxyz");
        SetEnvironmentVariableW(L"ORBENTA_HUGE", std::wstring(300, L'h').c_str());
    }
    void TearDown() override
    {
        RegCloseKey(m_key);
        RegDeleteKeyW(HKEY_CURRENT_USER, m_path.c_str());
    }

    void Set(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    {
        ASSERT_EQ(RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    }
    void SetText(const wchar_t* name, DWORD type, const std::wstring& text)
    {
        Set(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring Read(const wchar_t* name, int maxChars, int* length)
    {
        // Four '#' past maxChars catch any write beyond the given size; the returned text ends at
        // the first NUL.
        std::vector<wchar_t> output(maxChars + 4, L'#');
        *length = ReadRegistryString(HKEY_CURRENT_USER, m_path.c_str(), name, output.data(), maxChars);
        EXPECT_EQ(std::wstring(output.data() + maxChars, 4), L"####") << "written past maxChars";
        return output.data();
    }

    std::wstring m_path;
    HKEY m_key = nullptr;
};

TEST_F(ReadRegistryStringTest, Table)
{
    SetText(L"Text", REG_SZ, L"halvex");
    SetText(L"Expand", REG_EXPAND_SZ, L"<%ORBENTA_ALPHABET%>");
    SetText(L"Huge", REG_EXPAND_SZ, L"%ORBENTA_HUGE%");
    SetText(L"Unknown", REG_EXPAND_SZ, L"%ORBENTA_NOT_SET%");
    const DWORD number = 7;
    Set(L"Number", REG_DWORD, &number, sizeof(number));
    const wchar_t multi[] = L"a\0b\0";
    Set(L"Multi", REG_MULTI_SZ, multi, sizeof(multi));
    Set(L"Unterminated", REG_SZ, L"12345678", 8 * sizeof(wchar_t));
    Set(L"Empty", REG_SZ, L"", 0);

    const struct
    {
        const wchar_t* name;
        int maxChars;
        const wchar_t* text;
    } cases[] = {
        {L"Text", 512, L"halvex"},
        {L"Text", 7, L"halvex"},
        {L"Text", 6, L""}, // does not fit with its terminator
        {L"Missing", 512, L""},
        {L"Number", 512, L""},
        {L"Multi", 512, L""},
        {L"Expand", 512, L"<abcdefghijklmnopqrstuvwxyz>"},
        {L"Expand", 24, L"<abcdefghijklmnopqrstuv"}, // expansion cut to maxChars - 1
        {L"Huge", 512, L"%ORBENTA_HUGE%"},           // expansion does not fit its buffer
        {L"Unknown", 512, L"%ORBENTA_NOT_SET%"},
        {L"Unterminated", 9, L"12345678"},
        {L"Empty", 512, L""},
    };
    for (const auto& c : cases) {
        int length = -1;
        EXPECT_EQ(Read(c.name, c.maxChars, &length), c.text)
            << testing::PrintToString(std::wstring(c.name)) << " " << c.maxChars;
        // The return value is the length of the text written, 0 wherever the output is empty.
        EXPECT_EQ(length, static_cast<int>(wcslen(c.text)));
    }
}

TEST_F(ReadRegistryStringTest, MissingKey)
{
    wchar_t output[16] = L"old";
    EXPECT_EQ(
        ReadRegistryString(HKEY_CURRENT_USER, L"Software\\OrbentaSystemTest\\NoSuchKey", L"Text", output, 16),
        0);
    // A missing key empties the output and returns 0.
    EXPECT_STREQ(output, L"");
}

TEST(ReadRegistryStringMachineTest, ReadsTheThirtyTwoBitView)
{
    const wchar_t* path = L"Software\\OrbentaSystemTest";
    const struct
    {
        REGSAM view;
        const wchar_t* text;
    } views[] = {{KEY_WOW64_32KEY, L"32-bit view"}, {KEY_WOW64_64KEY, L"64-bit view"}};
    for (const auto& v : views) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | v.view, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"View", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text),
                       static_cast<DWORD>((wcslen(v.text) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    wchar_t output[64] = {};
    // Reads of the machine-wide hive go to the 32-bit view.
    ReadRegistryString(HKEY_LOCAL_MACHINE, path, L"View", output, 64);
    EXPECT_STREQ(output, L"32-bit view");
    for (const auto& v : views) {
        HKEY software = nullptr;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | v.view, &software);
        // Each view's copy is deleted through that view's Software key.
        RegDeleteKeyW(software, L"OrbentaSystemTest");
        RegCloseKey(software);
    }
}

// Version facts.

TEST_F(WithFakePlatform, VersionChecks)
{
    const struct
    {
        DWORD platformId;
        DWORD major;
        BOOL nt;
        BOOL nt5;
    } cases[] = {
        {VER_PLATFORM_WIN32s, 3, FALSE, FALSE},        {VER_PLATFORM_WIN32_WINDOWS, 4, FALSE, FALSE},
        {VER_PLATFORM_WIN32_WINDOWS, 5, FALSE, FALSE}, {VER_PLATFORM_WIN32_NT, 4, TRUE, FALSE},
        {VER_PLATFORM_WIN32_NT, 5, TRUE, TRUE},        {VER_PLATFORM_WIN32_NT, 10, TRUE, TRUE},
    };
    // The results must match whether or not the extended structure is accepted.
    for (bool extendedKnown : {true, false}) {
        m_platform.extendedKnown = extendedKnown;
        for (const auto& c : cases) {
            m_platform.platformId = c.platformId;
            m_platform.major = c.major;
            EXPECT_EQ(IsNT(), c.nt) << c.platformId << "." << c.major << " " << extendedKnown;
            EXPECT_EQ(IsNT5OrLater(), c.nt5) << c.platformId << "." << c.major << " " << extendedKnown;
        }
    }
    // When the version cannot be read at all, the system counts as neither NT nor NT 5 or later.
    m_platform.versionKnown = false;
    EXPECT_FALSE(IsNT());
    EXPECT_FALSE(IsNT5OrLater());
}

TEST(RealPlatformTest, WineIsNT5OrLater)
{
    EXPECT_TRUE(IsNT());
    EXPECT_TRUE(IsNT5OrLater());
}

// Terminal Server: the "ProductSuite" list of the real registry, put back after each case.
class TerminalServerTest : public WithFakePlatform
{
protected:
    void SetUp() override
    {
        WithFakePlatform::SetUp();
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_ALL_ACCESS, &m_key), ERROR_SUCCESS);
        DWORD size = 0;
        // A query with no buffer returns only the size, which the second query then fills.
        m_hadSuite =
            RegQueryValueExW(m_key, L"ProductSuite", nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS;
        if (m_hadSuite) {
            m_saved.resize(size);
            RegQueryValueExW(m_key, L"ProductSuite", nullptr, &m_type, m_saved.data(), &size);
        }
    }
    void TearDown() override
    {
        // The value found before the test is written back with its type; if there was none, the
        // one the test made is deleted.
        if (m_hadSuite) {
            RegSetValueExW(m_key, L"ProductSuite", 0, m_type, m_saved.data(),
                           static_cast<DWORD>(m_saved.size()));
        } else {
            RegDeleteValueW(m_key, L"ProductSuite");
        }
        RegCloseKey(m_key);
        WithFakePlatform::TearDown();
    }
    void SetSuite(DWORD type, const wchar_t* data, DWORD bytes)
    {
        ASSERT_EQ(RegSetValueExW(m_key, L"ProductSuite", 0, type, reinterpret_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
    }

    static constexpr const wchar_t* kOptions = L"System\\CurrentControlSet\\Control\\ProductOptions";
    HKEY m_key = nullptr;
    bool m_hadSuite = false;
    DWORD m_type = REG_NONE;
    std::vector<BYTE> m_saved;
};

TEST_F(TerminalServerTest, NT4ReadsTheProductSuite)
{
    m_platform.major = 4;
    // As before its sixth service pack: the version check must not need the extended query.
    m_platform.extendedKnown = false;
    const wchar_t withIt[] = L"Enterprise\0Terminal Server\0";
    const wchar_t longer[] = L"Terminal Server2\0";
    const wchar_t lower[] = L"terminal server\0";
    const wchar_t plain[] = L"Terminal Server";
    const struct
    {
        const char* name;
        DWORD type;
        const wchar_t* data;
        DWORD bytes;
        BOOL result;
    } cases[] = {
        {"AmongOthers", REG_MULTI_SZ, withIt, sizeof(withIt), TRUE},
        {"LongerName", REG_MULTI_SZ, longer, sizeof(longer), FALSE},
        {"OtherCase", REG_MULTI_SZ, lower, sizeof(lower), FALSE},
        {"WrongType", REG_SZ, plain, sizeof(plain), FALSE},
        // Stored without any closing NUL: the reader terminates it itself.
        {"Unterminated", REG_MULTI_SZ, plain, static_cast<DWORD>(wcslen(plain) * sizeof(wchar_t)), TRUE},
        {"Empty", REG_MULTI_SZ, L"", 0, FALSE},
    };
    for (const auto& c : cases) {
        SetSuite(c.type, c.data, c.bytes);
        EXPECT_EQ(IsTerminalServer(), c.result) << c.name;
        EXPECT_EQ(IsProductSuiteInstalled(L"Terminal Server"), c.result) << c.name;
    }
    // Without any ProductSuite value an NT 4 system is not a Terminal Server.
    RegDeleteValueW(m_key, L"ProductSuite");
    EXPECT_FALSE(IsTerminalServer());
}

TEST_F(TerminalServerTest, OtherSystemsIgnoreTheProductSuite)
{
    const wchar_t withIt[] = L"Terminal Server\0";
    SetSuite(REG_MULTI_SZ, withIt, sizeof(withIt));

    m_platform.platformId = VER_PLATFORM_WIN32_WINDOWS;
    m_platform.major = 4;
    // On the Windows platform the list is ignored, even though it names Terminal Server.
    EXPECT_FALSE(IsTerminalServer());

    m_platform.platformId = VER_PLATFORM_WIN32_NT;
    m_platform.major = 5;
    // On NT 5 the answer comes from the platform's suite query alone; the list still names
    // Terminal Server, yet the result follows terminalSuite.
    m_platform.terminalSuite = false;
    EXPECT_FALSE(IsTerminalServer());
    m_platform.terminalSuite = true;
    EXPECT_TRUE(IsTerminalServer());
}

// Languages.

class LanguageTest : public WithFakePlatform
{
protected:
    // The probe files lie beside this test program.
    std::wstring Probe(const wchar_t* name) { return Folder(ModulePath(nullptr)) + name; }

    // A system folder whose gdi.exe is a copy of the probe (none: no gdi.exe).
    void UseSystemFolder(const wchar_t* name, const wchar_t* probe)
    {
        m_platform.systemDirectory = FreshFolder(name);
        // Any gdi.exe left by an earlier test is removed, so a null probe really means there is
        // none.
        DeleteFileW((m_platform.systemDirectory + L"gdi.exe").c_str());
        if (probe) {
            ASSERT_TRUE(
                CopyFileW(Probe(probe).c_str(), (m_platform.systemDirectory + L"gdi.exe").c_str(), FALSE));
        }
    }
};

TEST_F(LanguageTest, LanguageOfFile)
{
    EXPECT_EQ(LanguageOfFile(Probe(L"version_translated.dll").c_str()), 0x0814);
    // The primary language is the low ten bits: 0x0814 & 0x3FF gives 0x14.
    EXPECT_EQ(PrimaryLanguageOfFile(Probe(L"version_translated.dll").c_str()), 0x14);
    EXPECT_EQ(LanguageOfFile(Probe(L"version_untranslated.dll").c_str()), 0);
    EXPECT_EQ(LanguageOfFile(Probe(L"no-such-file.dll").c_str()), 0);

    UseSystemFolder(L"translated", L"version_translated.dll");
    // With no file given, gdi.exe in the system folder is read.
    EXPECT_EQ(LanguageOfFile(nullptr), 0x0814);
    // The system folder path follows the platform's answer, now the test folder.
    EXPECT_EQ(std::wstring(GetSystemDirectoryPath()), m_platform.systemDirectory);
}

TEST_F(LanguageTest, UiPrimaryLanguage)
{
    UseSystemFolder(L"translated", L"version_translated.dll");
    const struct
    {
        DWORD major;
        LANGID ui;
        BYTE language;
    } cases[] = {
        {5, 0x0407, 7},    {6, 0x0409, 9},
        {6, 0x0814, 0x14}, {6, 0, 0x14}, // unknown: the language of gdi.exe
        {4, 0x0407, 0x14},               // NT 4 has no interface language
    };
    for (const auto& c : cases) {
        m_platform.major = c.major;
        m_platform.uiLanguage = c.ui;
        EXPECT_EQ(UiPrimaryLanguage(), c.language) << c.major << " " << c.ui;
    }

    m_platform.uiLanguage = 0;
    UseSystemFolder(L"untranslated", L"version_untranslated.dll");
    // A gdi.exe without a language translation, or no gdi.exe at all, gives 0.
    EXPECT_EQ(UiPrimaryLanguage(), 0);
    UseSystemFolder(L"empty", nullptr);
    EXPECT_EQ(UiPrimaryLanguage(), 0);
}

// Starting programs.

// The child writes its marker only once the parent has seen StartProcess return, so a start
// that waited for the program would never see the marker.
TEST(StartProcessTest, StartsWithoutWaitingAndPassesTheEnvironment)
{
    const std::wstring marker = FreshFolder(L"start") + L"started.txt";
    DeleteFileW(marker.c_str());
    // The process id in the name keeps separate test runs from sharing the event.
    const std::wstring goName = L"OrbentaStartGo-" + std::to_wstring(GetCurrentProcessId());
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
    ASSERT_NE(go, nullptr);
    // The child inherits these variables, which is how it learns the marker path and the event
    // name.
    SetEnvironmentVariableW(L"ORBENTA_START_MARKER", marker.c_str());
    SetEnvironmentVariableW(L"ORBENTA_START_GO", goName.c_str());
    // The child is this same test program, limited by the filter to the disabled marker test.
    const int started =
        StartProcess(ModulePath(nullptr).c_str(),
                     L"--gtest_also_run_disabled_tests --gtest_filter=ProcessChild.DISABLED_WriteMarker");
    // The event is set only after StartProcess has returned, so a start that waited for the child
    // would never return.
    SetEvent(go);
    const bool seen =
        started == 0 &&
        WaitUntil([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000, 100);
    // The child opens the event by name, so it stays until the marker is there.
    CloseHandle(go);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(seen);
}

TEST(StartProcessTest, Failures)
{
    // A program that does not exist gives -1.
    EXPECT_EQ(StartProcess(L"C:\\no\\such\\program.exe", L"-start -q"), -1);
    // The command line would exceed 499 characters.
    EXPECT_EQ(StartProcess(ModulePath(nullptr).c_str(), std::wstring(490, L'x').c_str()), -1);
}

TEST(ProcessChild, DISABLED_WriteMarker)
{
    wchar_t marker[MAX_PATH] = {};
    wchar_t goName[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableW(L"ORBENTA_START_MARKER", marker, MAX_PATH), 0u);
    ASSERT_NE(GetEnvironmentVariableW(L"ORBENTA_START_GO", goName, MAX_PATH), 0u);
    // The event is opened by the name the parent passed through the environment.
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, goName);
    ASSERT_NE(go, nullptr);
    // The child waits up to 20 seconds for the parent's signal and writes nothing if none comes.
    const DWORD waited = WaitForSingleObject(go, 20000);
    CloseHandle(go);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    // Creating the empty file is the whole marker; the parent only checks that it exists.
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

} // namespace
