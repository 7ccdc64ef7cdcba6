/*
 * Checks how the settings object reads and writes its registry values, using the ProductKeysTest
 * fixture and that fixture's helpers for putting, getting and deleting keys and values. The tests
 * cover the values the constructor sets, the rules on type and size for number and text reads, and
 * writes that create a key or return why they could not. They also cover the byte limit on each
 * fixed text field, and passwords decrypted with a passphrase kept in a key of its own. The
 * fixture's m_platform stands in for version queries and for keys that refuse access. The last
 * test checks that the password fields are wiped when the object is destroyed.
 */
#include "settings/server_settings.h"

#include <sddl.h>

#include <cwchar>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "tests/settings/product_keys.h"
#include "tests/settings/stored_secret.h"

namespace {

// A REG_SZ without its NUL. The registry adds a NUL that directly follows the data to the
// stored size, so the text is given with another character behind it.
void PutBareText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
    // The '#' sits where a NUL would otherwise follow, and the size passed counts only the text.
    // So "abc" is stored as exactly 6 bytes with no terminator among them.
    std::wstring followed = text + L'#';
    PutBytes(root, key, name, followed.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), REG_SZ);
}

// The passphrase's own key, which the installation creates.
const std::wstring kPassphraseKey = std::wstring(kServerKey) + L"\\Passphrase";

void InstallPassphrase()
{
    // This must be the passphrase that Encrypt in stored_secret.h uses by default; otherwise no
    // stored password decrypts.
    PutText(HKEY_LOCAL_MACHINE, kPassphraseKey.c_str(), L"SettingsPassphrase", L"Quenvaltrido");
}

// Gives a machine-wide key the access rights of a security descriptor in SDDL.
void SetKeyAccess(const std::wstring& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The conversion allocates the descriptor with LocalAlloc, which is why it is released with
    // LocalFree once the DACL is set.
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    HKEY key = nullptr;
    // The key is opened with WRITE_DAC alone, in the 32-bit view, which is the view the
    // machine-wide values are read from.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | KEY_WOW64_32KEY, &key));
    // Only the DACL is replaced; the owner and the rest of the key's descriptor stay as they were.
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor));
    RegCloseKey(key);
    LocalFree(descriptor);
}

// What the installation gives the passphrase's key: Administrators and SYSTEM may read it.
const wchar_t kInstalledAccess[] = L"D:P(A;;KA;;;BA)(A;;KA;;;SY)";
// Admits nobody, as the installation's key admits a user who is no administrator. (Under
// Wine every user is an administrator, so that user is stood for this way.)
const wchar_t kNoAccess[] = L"D:P";

using ServerSettingsTest = ProductKeysTest;

TEST_F(ServerSettingsTest, ConstructionGivesTheInitialValuesAndTouchesNoKey)
{
    // A plain construction, with no read called, so every expectation below is a value set by the
    // constructor itself.
    VLumbrixSettings settings;
    EXPECT_STREQ(L"Administrator", settings.serverLogin);
    EXPECT_STREQ(L"Administrator", settings.adminLogin);
    EXPECT_STREQ(L"", settings.adminServer);
    EXPECT_EQ(ConnectionTypeLocal, settings.connectionType);
    EXPECT_EQ(7221u, settings.adminPort);
    EXPECT_EQ(7221u, settings.serverAdminPort);
    EXPECT_EQ(7220u, settings.serverClientPort);
    EXPECT_EQ(7222u, settings.serverCtiPort);
    EXPECT_EQ(5u, settings.transferAnnouncementSecondsTimeout);
    EXPECT_EQ(7, settings.serverLanguage);
    EXPECT_EQ(7, settings.clientLanguage);
    EXPECT_EQ(7, settings.multilineLanguage);
    EXPECT_STREQ(kMultilineKey, settings.multilineKeyPath);
    // Wine is an NT system.
    EXPECT_EQ(1u, settings.useIconsRecord.value);
    EXPECT_EQ(1u, settings.multilineUseIcons);
    EXPECT_EQ(20000u, settings.netTimeOutRecord.value);
    EXPECT_EQ(1u, settings.overrideMediamodeRecord.value);
    EXPECT_EQ(7220u, settings.clientPortRecord.value);
    EXPECT_EQ(7222u, settings.ctiPortRecord.value);
    EXPECT_EQ(7221u, settings.adminPortRecord.value);
    EXPECT_EQ(0u, settings.clientAutoStartRecord.value);
    EXPECT_EQ(0u, settings.enableOutlookAddInRecord.value);
    EXPECT_EQ(1u, settings.clientAutoStartMachine);
    EXPECT_TRUE(settings.enableOutlookAddInMachine);
    EXPECT_EQ(1u, settings.allowLineEdit);
    EXPECT_FALSE(settings.adminPortRecord.locked);
    EXPECT_FALSE(settings.adminPortRecord.found);
    // The server list text has at least 1500 characters reserved before anything is read into it.
    EXPECT_GE(settings.serverListRecord.text.capacity(), 1500u);
    // Neither hive holds the product key afterwards, so constructing the object neither creates a
    // key nor writes a value.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Velloran\\Orbenta3"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Velloran\\Orbenta3"));
}

TEST_F(ServerSettingsTest, IconsAreOnlyOnByDefaultOnNt)
{
    // A version-4 system of the Windows platform (not NT) turns both icon settings off.
    m_platform.PretendVersion(VER_PLATFORM_WIN32_WINDOWS, 4);
    VLumbrixSettings settings;
    EXPECT_EQ(0u, settings.useIconsRecord.value);
    EXPECT_EQ(0u, settings.multilineUseIcons);
}

TEST_F(ServerSettingsTest, NumbersCountOnlyAsDwordsOfFourBytes)
{
    const DWORD64 quad = 5;
    const DWORD binary = 5;
    PutDword(HKEY_LOCAL_MACHINE, kServerKey, L"Dword", 5);
    PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Text", L"5");
    PutBytes(HKEY_LOCAL_MACHINE, kServerKey, L"Quad", &quad, sizeof(quad), REG_QWORD);
    PutBytes(HKEY_LOCAL_MACHINE, kServerKey, L"Binary", &binary, sizeof(binary), REG_BINARY);
    VLumbrixSettings settings;
    // The only case that gives 5 is the REG_DWORD in the key that was asked for. A REG_BINARY of
    // the same four bytes, text holding the digit, a QWORD, an absent name and the same name in
    // another key all give the default 9.
    struct Case
    {
        const wchar_t* name;
        const wchar_t* key;
        DWORD expected;
    } cases[] = {
        {L"Dword", kServerKey, 5},  {L"Text", kServerKey, 9},   {L"Quad", kServerKey, 9},
        {L"Binary", kServerKey, 9}, {L"Absent", kServerKey, 9}, {L"Dword", kAdminKey, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        EXPECT_EQ(c.expected, settings.ReadRegDWORD(c.name, 9, HKEY_LOCAL_MACHINE, c.key));
    }
    // A nonzero DWORD reads as true; for an absent value the given default comes back unchanged.
    EXPECT_TRUE(settings.ReadRegBool(L"Dword", false, HKEY_LOCAL_MACHINE, kServerKey));
    EXPECT_TRUE(settings.ReadRegBool(L"Absent", true, HKEY_LOCAL_MACHINE, kServerKey));
    // The machine-wide value lives in the 32-bit view only.
    EXPECT_EQ(9u, settings.ReadRegDWORD(L"Dword", 9, HKEY_CURRENT_USER, kServerKey));
}

TEST_F(ServerSettingsTest, MachineValuesAreReadAndWrittenInThe32BitView)
{
    HKEY key = nullptr;
    // This key is made in the 64-bit view on purpose, so that reading through the 32-bit view must
    // miss it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0,
                                             KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    const DWORD native = 5;
    RegSetValueExW(key, L"Native", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&native), sizeof(native));
    RegCloseKey(key);
    VLumbrixSettings settings;
    // The value exists only in the 64-bit view, so the read falls back to the default 9.
    EXPECT_EQ(9u, settings.ReadRegDWORD(L"Native", 9, HKEY_LOCAL_MACHINE, kServerKey));
    EXPECT_EQ(0, settings.WriteRegDWORD(L"Written", 3, HKEY_LOCAL_MACHINE, kServerKey));
    DWORD written = 0;
    EXPECT_TRUE(GetDword(HKEY_LOCAL_MACHINE, kServerKey, L"Written", written));
    // The key is removed here, in the 64-bit view the test created it in.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kServerKey, KEY_WOW64_64KEY, 0);
}

TEST_F(ServerSettingsTest, WritesCreateTheKeyOrReportWhyNot)
{
    VLumbrixSettings settings;
    // Neither key exists beforehand, so a return of 0 means each write also created its key.
    EXPECT_EQ(0, settings.WriteRegDWORD(L"Port", 7300, HKEY_LOCAL_MACHINE, kServerKey));
    EXPECT_EQ(0, settings.WriteRegString(L"Host", L"alpha", HKEY_CURRENT_USER, kAdminKey));
    DWORD port = 0;
    std::wstring host;
    EXPECT_TRUE(GetDword(HKEY_LOCAL_MACHINE, kServerKey, L"Port", port));
    EXPECT_EQ(7300u, port);
    EXPECT_TRUE(GetText(HKEY_CURRENT_USER, kAdminKey, L"Host", host));
    EXPECT_EQ(L"alpha", host);

    m_platform.Refuse(HKEY_LOCAL_MACHINE, kServerKey);
    // Clearing the last error first shows that the refused write itself sets it to the same code
    // it returns.
    SetLastError(0);
    EXPECT_EQ(ERROR_ACCESS_DENIED, settings.WriteRegDWORD(L"Other", 1, HKEY_LOCAL_MACHINE, kServerKey));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    SetLastError(0);
    EXPECT_EQ(ERROR_ACCESS_DENIED, settings.WriteRegString(L"Other", L"x", HKEY_LOCAL_MACHINE, kServerKey));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    // The refused write leaves no value behind.
    EXPECT_FALSE(GetDword(HKEY_LOCAL_MACHINE, kServerKey, L"Other", port));
}

TEST_F(ServerSettingsTest, TextsAreTakenAsStoredWhateverTheirType)
{
    // REG_EXPAND_SZ is returned unexpanded, as stored.
    PutText(HKEY_CURRENT_USER, kClientKey, L"Expand", L"%SystemRoot%", REG_EXPAND_SZ);
    PutText(HKEY_CURRENT_USER, kClientKey, L"Long", std::wstring(600, L'z'));
    // The DWORD's four bytes, read as two wide characters, make up the "AB" expected below; the
    // value's type is not checked for text reads.
    PutDword(HKEY_CURRENT_USER, kClientKey, L"Number", 0x00420041);
    VLumbrixSettings settings;
    EXPECT_EQ(L"%SystemRoot%", settings.ReadRegWString(L"Expand", L"d", HKEY_CURRENT_USER, kClientKey));
    EXPECT_EQ(L"AB", settings.ReadRegWString(L"Number", L"d", HKEY_CURRENT_USER, kClientKey));
    // Longer than the 1024 bytes read: cut to the 511 characters they hold, and terminated.
    EXPECT_EQ(std::wstring(511, L'z'), settings.ReadRegWString(L"Long", L"d", HKEY_CURRENT_USER, kClientKey));
    // A default longer than the 1023 characters a read keeps comes back cut to 1023 as well, not
    // whole.
    std::wstring longDefault(2000, L'q');
    EXPECT_EQ(longDefault.substr(0, 1023),
              settings.ReadRegWString(L"Absent", longDefault.c_str(), HKEY_CURRENT_USER, kClientKey));
    // kAdminKey has no such value, so the default comes back.
    EXPECT_EQ(L"d", settings.ReadRegWString(L"Expand", L"d", HKEY_CURRENT_USER, kAdminKey));

    wchar_t field[50] = L"kept";
    // With the key unopenable the result is -1; with the key open but the value absent it is 0. In
    // both cases the field keeps what it held.
    EXPECT_EQ(-1, settings.ReadRegString(L"Expand", field, 99, HKEY_CURRENT_USER, kAdminKey));
    EXPECT_STREQ(L"kept", field);
    EXPECT_EQ(0, settings.ReadRegString(L"Absent", field, 99, HKEY_CURRENT_USER, kClientKey));
    EXPECT_STREQ(L"kept", field);
    EXPECT_EQ(0, settings.ReadRegString(L"Expand", field, 99, HKEY_CURRENT_USER, kClientKey));
    EXPECT_STREQ(L"%SystemRoot%", field);
}

// Each text field against the byte limit it is read with: the longest text that fits with
// its NUL; a short text without a NUL over it; the most characters without a NUL that the
// limit takes; and longer texts, just over the limit and far over it. The last two give as
// many characters as the limit's bytes hold and the field takes beside its terminator (kept).
struct LimitCase
{
    const char* field;
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;
    size_t longest;
    size_t withoutNul;
    size_t kept;
    // The load runs the read that fills the field and returns the field, so the same object can be
    // reloaded after each new stored value.
    std::function<const wchar_t*(VLumbrixSettings&)> load;
};

// gtest calls this to print a case in failure messages, showing only the field's name.
void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.field;
}

// Letters in turn, so that a cut in the wrong place shows.
std::wstring Letters(size_t length)
{
    std::wstring text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<wchar_t>(L'a' + i % 26);
    return text;
}

// The field pointer is taken before the read, but it points into the same object, so the caller
// sees the contents after ReadServerKey.
const wchar_t* LoadServerKey(VLumbrixSettings& settings, const wchar_t* field)
{
    settings.ReadServerKey();
    return field;
}

class TextLimits : public ProductKeysTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(TextLimits, TextsFitTheirByteLimitAndStayTerminated)
{
    const LimitCase& c = GetParam();
    // The Admin key would otherwise make its first-run choice over the field.
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"host");

    PutText(c.root, c.key, c.name, L"first");
    VLumbrixSettings settings;
    // The first read shows that the field is filled at all; the later ones then change only the
    // stored value.
    EXPECT_STREQ(L"first", c.load(settings));

    std::wstring longest(c.longest, L'a');
    PutText(c.root, c.key, c.name, longest);
    // A text of exactly `longest` characters plus its NUL fills the byte limit and comes back
    // whole.
    EXPECT_EQ(longest, c.load(settings));

    // A short text without its NUL over the longer one the field holds.
    PutBareText(c.root, c.key, c.name, L"abc");
    // "abc" is stored with no NUL over the longer text held before. Getting exactly "abc" shows
    // the read terminates after the stored bytes instead of leaving the old text's tail.
    EXPECT_STREQ(L"abc", c.load(settings));

    std::wstring bare(c.withoutNul, L'c');
    PutBareText(c.root, c.key, c.name, bare);
    // For serverLogin this stores 99 bare characters, 198 bytes, which fill the limit; all 99 are
    // kept. For adminLogin, 255 bare characters give only 254 kept.
    EXPECT_EQ(bare.substr(0, c.kept), c.load(settings));

    // For serverLogin the lengths are 99 and 297; both come back as the first 99 letters.
    for (size_t length : {c.longest + 1, 3 * c.withoutNul}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        std::wstring text = Letters(length);
        PutText(c.root, c.key, c.name, text);
        EXPECT_EQ(text.substr(0, c.kept), c.load(settings));
    }
}

// In each case the byte limit is twice withoutNul; serverLogin, for example, is read with 198
// bytes. kept equals withoutNul where the field has room for one more character. It is one less
// where the field's own terminator takes the last place, as for adminLogin, multilineServer and
// loginName.
const LimitCase kLimitCases[] = {
    {"serverLogin", HKEY_LOCAL_MACHINE, kServerKey, L"Login", 98, 99, 99,
     [](VLumbrixSettings& s) { return LoadServerKey(s, s.serverLogin); }},
    {"ctiSslCertificateHash", HKEY_LOCAL_MACHINE, kServerKey, L"CtiSSLCertificateHash", 98, 99, 99,
     [](VLumbrixSettings& s) { return LoadServerKey(s, s.ctiSslCertificateHash); }},
    {"clientBindAddress", HKEY_LOCAL_MACHINE, kServerKey, L"ClientBindAddress", 48, 49, 49,
     [](VLumbrixSettings& s) { return LoadServerKey(s, s.clientBindAddress); }},
    {"adminBindAddress", HKEY_LOCAL_MACHINE, kServerKey, L"AdminBindAddress", 48, 49, 49,
     [](VLumbrixSettings& s) { return LoadServerKey(s, s.adminBindAddress); }},
    {"ctiBindAddress", HKEY_LOCAL_MACHINE, kServerKey, L"CtiBindAddress", 48, 49, 49,
     [](VLumbrixSettings& s) { return LoadServerKey(s, s.ctiBindAddress); }},
    {"adminLogin", HKEY_CURRENT_USER, kAdminKey, L"AdminLogin", 254, 255, 254,
     [](VLumbrixSettings& s) {
         // The Admin key is read from the current user's hive, so this case needs its own load.
         s.ReadAdminKey();
         return static_cast<const wchar_t*>(s.adminLogin);
     }},
    {"multilineServer", HKEY_LOCAL_MACHINE, kMultilineKey, L"Server", 1023, 1024, 1023,
     [](VLumbrixSettings& s) {
         // The multiline values are read only through ReadAll, which also reads the other keys.
         s.ReadAll();
         return static_cast<const wchar_t*>(s.multilineServer);
     }},
    {"loginName", HKEY_LOCAL_MACHINE, kMultilineKey, L"LoginName", 99, 100, 99,
     [](VLumbrixSettings& s) {
         s.ReadAll();
         return static_cast<const wchar_t*>(s.loginName);
     }},
};

// Each instantiation is named after the case's field, so a failure names the field directly.
INSTANTIATE_TEST_SUITE_P(Registry, TextLimits, ::testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase>& info) { return info.param.field; });

TEST_F(ServerSettingsTest, TheAdminServerFieldKeepsItsTerminator)
{
    // 255 characters without NUL fill the 510 bytes read; the field keeps 254 of them.
    std::wstring bare(255, L's');
    PutBareText(HKEY_CURRENT_USER, kAdminKey, L"Server", bare);
    // Type 2 and the Server value keep the Admin key's first-run choice away from the field under
    // test, as in the limit cases.
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
    VLumbrixSettings settings;
    settings.ReadAdminKey();
    EXPECT_EQ(bare.substr(0, 254), settings.adminServer);
}

TEST_F(ServerSettingsTest, EncryptedValuesDecryptWithTheInstalledPassphrase)
{
    InstallPassphrase();
    PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", Encrypt("server-secret"));
    // The admin password is stored with a leading '#' and still decrypts to the same text, so that
    // prefix is accepted before the hex.
    PutText(HKEY_CURRENT_USER, kAdminKey, L"AdminPassword", L"#" + Encrypt("admin-secret"));
    PutText(HKEY_CURRENT_USER, kClientKey, L"CustomUserPassword", Encrypt("user-secret"));
    // The 150 characters decrypt in full and are then cut to the 99 that loginPassword keeps.
    PutText(HKEY_LOCAL_MACHINE, kMultilineKey, L"LoginPassword", Encrypt(std::string(150, 'p')));
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"host");
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
    VLumbrixSettings settings;
    settings.ReadAll();
    EXPECT_STREQ(L"server-secret", settings.serverPassword);
    EXPECT_STREQ(L"admin-secret", settings.adminPassword);
    EXPECT_EQ(L"user-secret", settings.customUserPassword);
    EXPECT_EQ(std::wstring(99, L'p'), settings.loginPassword);
}

TEST_F(ServerSettingsTest, EncryptedValuesReadEmptyWhenTheyCannotBeDecrypted)
{
    struct Case
    {
        const char* what;
        const wchar_t* passphrase; // stored SettingsPassphrase, or null
        DWORD passphraseType;
        std::wstring stored;
    } cases[] = {
        {"no passphrase installed", nullptr, REG_SZ, Encrypt("secret")},
        {"passphrase of another type", L"Quenvaltrido", REG_EXPAND_SZ, Encrypt("secret")},
        {"another passphrase", L"Wrongpassword", REG_SZ, Encrypt("secret")},
        {"not encrypted", L"Quenvaltrido", REG_SZ, L"secret"},
        {"empty value", L"Quenvaltrido", REG_SZ, L""},
        // Cut to the 1023 characters read, it no longer decrypts.
        {"longer than the read takes", L"Quenvaltrido", REG_SZ, Encrypt(std::string(600, 's'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The passphrase key sits under kServerKey, so deleting that tree also clears any
        // passphrase left by the previous case.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kServerKey);
        if (c.passphrase)
            PutText(HKEY_LOCAL_MACHINE, kPassphraseKey.c_str(), L"SettingsPassphrase", c.passphrase,
                    c.passphraseType);
        PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", c.stored);
        VLumbrixSettings settings;
        // Setting "old" first shows that a failed decryption empties the field rather than keeping
        // its contents.
        wcscpy(settings.serverPassword, L"old");
        settings.ReadServerKey();
        EXPECT_STREQ(L"", settings.serverPassword);
        // The overload that returns a string gives an empty string in the same cases.
        EXPECT_EQ(L"", settings.ReadEncryptedString(L"Password", HKEY_LOCAL_MACHINE, kServerKey));
    }
}

TEST_F(ServerSettingsTest, AMissingEncryptedValueEmptiesTheFieldOnlyWhenItsKeyExists)
{
    InstallPassphrase();
    VLumbrixSettings settings;
    wcscpy(settings.adminPassword, L"old");
    // kAdminKey does not exist yet, so the result is -1 and the field keeps "old"; the string
    // overload still gives an empty string.
    EXPECT_EQ(-1, settings.ReadEncryptedString(L"AdminPassword", settings.adminPassword, HKEY_CURRENT_USER,
                                               kAdminKey));
    EXPECT_STREQ(L"old", settings.adminPassword);
    EXPECT_EQ(L"", settings.ReadEncryptedString(L"AdminPassword", HKEY_CURRENT_USER, kAdminKey));

    // Creating the key with an unrelated value turns the same missing password into a return of 0
    // and an emptied field.
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"Other", 1);
    EXPECT_EQ(0, settings.ReadEncryptedString(L"AdminPassword", settings.adminPassword, HKEY_CURRENT_USER,
                                              kAdminKey));
    EXPECT_STREQ(L"", settings.adminPassword);
    EXPECT_EQ(L"", settings.ReadEncryptedString(L"AdminPassword", HKEY_CURRENT_USER, kAdminKey));
}

// The passphrase lives in a key of its own that only administrators and SYSTEM may read.
TEST_F(ServerSettingsTest, ThePassphraseIsReadFromItsOwnKeyOnly)
{
    struct Case
    {
        const char* what;
        const wchar_t* key; // where SettingsPassphrase is stored, or null
        const wchar_t* access;
        const wchar_t* clear;
    } cases[] = {
        {"in its key as the installation makes it", kPassphraseKey.c_str(), kInstalledAccess, L"secret-text"},
        {"in a key that does not admit the user", kPassphraseKey.c_str(), kNoAccess, L""},
        {"beside the values it protects", kServerKey, nullptr, L""},
        {"its key without the value", nullptr, nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the tree also removes the passphrase key and its changed access from the
        // previous case.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kServerKey);
        PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", Encrypt("secret-text"));
        PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Login", L"operator");
        PutText(HKEY_CURRENT_USER, kAdminKey, L"AdminPassword", Encrypt("secret-text"));
        if (c.key)
            PutText(HKEY_LOCAL_MACHINE, c.key, L"SettingsPassphrase", L"Quenvaltrido");
        else
            PutDword(HKEY_LOCAL_MACHINE, kPassphraseKey.c_str(), L"Other", 1);
        if (c.access)
            SetKeyAccess(kPassphraseKey, c.access);

        VLumbrixSettings settings;
        settings.ReadServerKey();
        EXPECT_STREQ(c.clear, settings.serverPassword);
        EXPECT_EQ(c.clear, settings.ReadEncryptedString(L"AdminPassword", HKEY_CURRENT_USER, kAdminKey));
        // A failed decryption touches only the password fields; the login read from the same key
        // is unaffected.
        EXPECT_STREQ(L"operator", settings.serverLogin) << "nothing else changes";
        // The fixture deletes the key afterwards, as an administrator.
        if (c.access)
            SetKeyAccess(kPassphraseKey, kInstalledAccess);
    }
}

TEST_F(ServerSettingsTest, ThePassphraseKeyIsNeverCreated)
{
    PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", Encrypt("secret"));
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"host");
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
    VLumbrixSettings settings;
    // No passphrase is installed, so the password reads empty.
    settings.ReadAll();
    EXPECT_STREQ(L"", settings.serverPassword);
    // Reading never creates the passphrase key when it is missing.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPassphraseKey.c_str()));
}

// A stored text of fewer than 2 bytes holds not even one character: as if it were missing,
// the field or the default stays.
TEST_F(ServerSettingsTest, ATextOfFewerThanTwoBytesLeavesTheFieldOrTheDefault)
{
    // A single wide character; storing 0 or 1 of its bytes gives a REG_SZ too short to hold it.
    const wchar_t odd = L'x';
    for (DWORD size : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        PutBytes(HKEY_LOCAL_MACHINE, kServerKey, L"Login", &odd, size, REG_SZ);
        VLumbrixSettings settings;
        settings.ReadServerKey();
        EXPECT_STREQ(L"Administrator", settings.serverLogin);

        wchar_t field[50] = L"kept";
        // The key exists, so the result is 0, yet the field is left as it was.
        EXPECT_EQ(0, settings.ReadRegString(L"Login", field, 99, HKEY_LOCAL_MACHINE, kServerKey));
        EXPECT_STREQ(L"kept", field);
        EXPECT_EQ(L"default", settings.ReadRegWString(L"Login", L"default", HKEY_LOCAL_MACHINE, kServerKey));
    }
}

// A password field never keeps what it held: it takes the stored password, or is emptied
// when there is none to take.
TEST_F(ServerSettingsTest, AnEncryptedFieldTakesThePasswordOrIsEmptied)
{
    InstallPassphrase();
    const std::wstring valid = Encrypt("new-secret");
    struct Case
    {
        const char* what;
        const wchar_t* data; // null: no value
        DWORD size;
        const wchar_t* expected;
    } cases[] = {
        {"missing", nullptr, 0, L""},
        {"empty", L"", 0, L""},
        {"one byte", L"x", 1, L""},
        {"only the NUL", L"", sizeof(wchar_t), L""},
        {"encrypted", valid.c_str(), static_cast<DWORD>((valid.size() + 1) * sizeof(wchar_t)), L"new-secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the Admin key, so the "missing" case finds no password left
        // from an earlier case.
        DeleteKeyTree(HKEY_CURRENT_USER, kAdminKey);
        PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"host");
        PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
        if (c.data)
            PutBytes(HKEY_CURRENT_USER, kAdminKey, L"AdminPassword", c.data, c.size, REG_SZ);
        VLumbrixSettings settings;
        // Every case expects something other than "old-secret", so a read that kept the old
        // contents would fail.
        wcscpy(settings.adminPassword, L"old-secret");
        settings.ReadAdminKey();
        EXPECT_STREQ(c.expected, settings.adminPassword);
        EXPECT_EQ(c.expected, settings.ReadEncryptedString(L"AdminPassword", HKEY_CURRENT_USER, kAdminKey));
    }
}

TEST_F(ServerSettingsTest, ThePassphraseIsReadAtTheFirstEncryptedReadNotAtConstruction)
{
    PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", Encrypt("late"));
    VLumbrixSettings settings;
    // The passphrase is installed only after construction. The password still decrypts, so the
    // passphrase is looked up when the encrypted value is read.
    InstallPassphrase();
    settings.ReadServerKey();
    EXPECT_STREQ(L"late", settings.serverPassword);
}

// The fixed fields live in the object itself, so their bytes can be looked at once it is gone.
TEST_F(ServerSettingsTest, DestructionWipesThePasswords)
{
    InstallPassphrase();
    PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", Encrypt("server-secret"));
    PutText(HKEY_CURRENT_USER, kAdminKey, L"AdminPassword", Encrypt("admin-secret"));
    PutText(HKEY_LOCAL_MACHINE, kMultilineKey, L"LoginPassword", Encrypt("login-secret"));
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"host");
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);

    // Placement new into local storage keeps the object's bytes addressable after its destructor
    // runs; the storage is never freed.
    alignas(VLumbrixSettings) unsigned char storage[sizeof(VLumbrixSettings)];
    VLumbrixSettings* settings = new (storage) VLumbrixSettings;
    settings->ReadAll();
    // This guard makes sure the fields were really filled, so the zero check below cannot pass
    // merely because nothing was read.
    ASSERT_STREQ(L"login-secret", settings->loginPassword);
    struct Region
    {
        const char* what;
        // Reading through a volatile pointer after destruction keeps the byte reads from being
        // dropped.
        const volatile unsigned char* bytes;
        size_t size;
    } regions[] = {
        {"serverPassword", reinterpret_cast<unsigned char*>(settings->serverPassword),
         sizeof(settings->serverPassword)},
        {"adminPassword", reinterpret_cast<unsigned char*>(settings->adminPassword),
         sizeof(settings->adminPassword)},
        {"loginPassword", reinterpret_cast<unsigned char*>(settings->loginPassword),
         sizeof(settings->loginPassword)},
    };
    // The destructor is called explicitly, as placement new requires; the storage itself stays in
    // scope.
    settings->~VLumbrixSettings();
    for (const Region& region : regions) {
        SCOPED_TRACE(region.what);
        size_t nonZero = 0;
        // Every byte of each array is counted, not only the part up to the first NUL, so a
        // password left behind a zeroed first character still fails.
        for (size_t i = 0; i < region.size; ++i)
            nonZero += region.bytes[i] != 0;
        EXPECT_EQ(0u, nonZero);
    }
}

} // namespace
