/*
 * Loads the product's registry settings into the fields at start-up. ReadAll runs the steps in a
 * fixed order: the Server key, the key paths of clientKeySettings and ctiMainKeySettings, the
 * machine write probe, the Client key, the CtiMain switches, the Multiline key, and the Admin key
 * last, because its first-run choice reads the server list and admin port that the Client step
 * fills. ReadServerKey and ReadAdminKey hold m_targetLock. The first-run path calls ReadServerKey,
 * SetServer and SetConnectionType while ReadAdminKey still holds it, so the same thread takes the
 * lock again.
 */
#include "settings/server_settings.h"

#include <stdlib.h>
#include <wchar.h>

#include "settings/oem.h"
#include "settings/system.h"
#include "settings/tokenizer.h"
#include "settings/wipe.h"

namespace {

// Size of IsServerRunning's name buffer, terminator included.
const size_t kMutexNameChars = 255;

// The default admin port is a product text ("7221" in the built-in table).
DWORD DefaultAdminPort()
{
    // strtol with base 10: a text that is not a number gives 0.
    return static_cast<DWORD>(strtol(ProductConstantA(PC_ADMIN_PORT), nullptr, 10));
}

BYTE LowByte(DWORD value)
{
    // Only the low 8 bits are kept, so 0x0407 gives 7.
    return static_cast<BYTE>(value & 0xFF);
}

} // namespace

int VLumbrixSettings::ReadServerKey()
{
    ScopedLock lock(m_targetLock);
    HKEY root = Root();
    VString server = ProductConstant(PC_KEY_SERVER);
    const wchar_t* key = server.c_str();
    // A missing or zero Language falls back to the user interface's primary language.
    serverLanguage = LowByte(ReadRegDWORD(L"Language", 0, root, key));
    if (serverLanguage == 0)
        serverLanguage = UiPrimaryLanguage();
    // 199 bytes is at most 99 whole characters, which is also what the 100-character field holds.
    ReadRegString(L"Login", serverLogin, 199, root, key);
    ReadEncryptedString(L"Password", serverPassword, root, key);
    serverClientPort = ReadRegDWORD(L"ClientPort", serverClientPort, root, key);
    // The default is the product text, not the current field, so a missing AdminPort resets an
    // earlier value.
    serverAdminPort = ReadRegDWORD(L"AdminPort", DefaultAdminPort(), root, key);
    serverCtiPort = ReadRegDWORD(L"CtiPort", serverCtiPort, root, key);
    serverCtiSslMode = ReadRegDWORD(L"CtiSSLMode", serverCtiSslMode, root, key);
    ReadRegString(L"CtiSSLCertificateHash", ctiSslCertificateHash, 199, root, key);
    // 99 bytes cut the address to 49 characters, which fills the 50-character field.
    ReadRegString(L"ClientBindAddress", clientBindAddress, 99, root, key);
    ReadRegString(L"AdminBindAddress", adminBindAddress, 99, root, key);
    ReadRegString(L"CtiBindAddress", ctiBindAddress, 99, root, key);
    // Always read machine-wide, whatever Root() gives for the other values.
    transferAnnouncementSecondsTimeout = ReadRegDWORD(
        L"TransferAnnouncementSecondsTimeout", transferAnnouncementSecondsTimeout, HKEY_LOCAL_MACHINE, key);
    return 0;
}

int VLumbrixSettings::ReadAdminKey()
{
    ScopedLock lock(m_targetLock);
    VString admin = ProductConstant(PC_KEY_ADMIN);
    const wchar_t* key = admin.c_str();
    // Per-user only: 510 bytes is 255 characters, and the field keeps 254 of them.
    ReadRegString(L"Server", adminServer, 510, HKEY_CURRENT_USER, key);
    ReadRegString(L"AdminLogin", adminLogin, 510, HKEY_CURRENT_USER, key);
    ReadEncryptedString(L"AdminPassword", adminPassword, HKEY_CURRENT_USER, key);
    adminPort = ReadRegDWORD(L"AdminPort", DefaultAdminPort(), HKEY_CURRENT_USER, key);
    rememberPassword = ReadRegDWORD(L"RememberPassword", 0, HKEY_CURRENT_USER, key);
    // The default is -1 stored as a DWORD, which turns back into ConnectionTypeUnset after the
    // cast to int, so a missing value is detected.
    connectionType = static_cast<int>(
        ReadRegDWORD(L"ConnectionType", static_cast<DWORD>(ConnectionTypeUnset), HKEY_CURRENT_USER, key));
    logLevel = ReadRegDWORD(L"LogLevel", 0, HKEY_CURRENT_USER, key);
    // An empty server or a missing type replaces both the host and the type with the first-run
    // choice.
    if (adminServer[0] == L'\0' || connectionType == ConnectionTypeUnset)
        ChooseFirstRunConnection();
    // An empty login, for example one stored as "", falls back to the default name.
    if (adminLogin[0] == L'\0')
        wcscpy(adminLogin, L"Administrator");
    return 0;
}

void VLumbrixSettings::ChooseFirstRunConnection()
{
    VString server = ProductConstant(PC_KEY_SERVER);
    // The local server is chosen when the Server key marks it as installed or its mutex shows that
    // it is running.
    if (ReadRegDWORD(L"InstallServer", 0, Root(), server.c_str()) != 0 || IsServerRunning() == 1) {
        // Rereads the Server key so that serverAdminPort is current before it becomes the target
        // port.
        ReadServerKey();
        SetServer(L"localhost", serverAdminPort);
        SetConnectionType(ConnectionTypeLocal);
    } else {
        // When adminPortRecord.value is 0, SetServer keeps the AdminPort just read from the Admin
        // key.
        SetServer(GetServerListEntry(0).c_str(), adminPortRecord.value);
        SetConnectionType(ConnectionTypeRemote);
    }
}

// A negative index other than -1 skips nothing and so gives the first entry. With "a;;b", index 1
// gives "" and index 2 gives "b".
VString VLumbrixSettings::GetServerListEntry(int index) const
{
    if (index == -1)
        return serverListRecord.text;
    StringTokenizer entries(serverListRecord.text, L";", false);
    for (int skipped = 0; skipped < index; ++skipped)
        entries.NextToken();
    return entries.NextToken();
}

int VLumbrixSettings::IsServerRunning() const
{
    wchar_t name[kMutexNameChars] = {};
    // The "Global\\" prefix looks the mutex up in the namespace shared by all sessions.
    if (!noGlobalPrefix && (IsNT5OrLater() || IsTerminalServer()))
        wcscpy(name, L"Global\\");
    // The room left after the prefix, minus the terminator: 255 - 1 - 7 = 247 characters.
    wcsncat(name, ProductConstant(PC_SERVER_MUTEX), kMutexNameChars - 1 - wcslen(name));
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    // A failed creation, such as one denied access, counts as a running server.
    if (!mutex)
        return 1;
    // Read before CloseHandle, which may change the thread's last error.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // Closing at once removes a mutex that the probe itself created.
    CloseHandle(mutex);
    return existed ? 1 : 0;
}

int VLumbrixSettings::ReadAll()
{
    ReadServerKey();
    // The key paths must be set before ReadClientKey and ReadCtiMainSwitches read through these
    // objects.
    clientKeySettings.SetKeyPath(ProductConstant(PC_KEY_CLIENT));
    ctiMainKeySettings.SetKeyPath(ProductConstant(PC_KEY_CTIMAIN));
    ProbeMachineWriteAccess();
    ReadClientKey();
    ReadCtiMainSwitches();
    ReadMultilineKey();
    ReadAdminKey();
    return 0;
}

void VLumbrixSettings::ProbeMachineWriteAccess()
{
    // In per-user mode, machine settings count as read-only without any attempt to write.
    if (perUser) {
        machineSettingsReadOnly = 1;
        return;
    }
    VString server = ProductConstant(PC_KEY_SERVER);
    // Writes RegCheck = 1 into the machine-wide Server key; any error code marks the machine
    // settings read-only.
    machineSettingsReadOnly = WriteRegDWORD(L"RegCheck", 1, HKEY_LOCAL_MACHINE, server.c_str()) != 0 ? 1 : 0;
}

// The CtiMain key's Language is read here too: it overrides the client's.
void VLumbrixSettings::ReadClientKey()
{
    HKEY root = Root();
    VString client = ProductConstant(PC_KEY_CLIENT);
    const wchar_t* key = client.c_str();

    VString clientPolicy = client;
    // Every match is replaced, so "SOFTWARE\\X\\Client" becomes "SOFTWARE\\POLICIES\\X\\Client".
    clientPolicy.ReplaceNoCase(L"SOFTWARE", L"SOFTWARE\\POLICIES", true);
    // The -1 default is a sentinel: a policy value wins when present, otherwise the Client key's
    // value is used, with a default of 0.
    isServerConfigNotEditable = static_cast<int>(
        ReadRegDWORD(L"IsServerConfigNotEditable", static_cast<DWORD>(-1), root, clientPolicy.c_str()));
    if (isServerConfigNotEditable == -1)
        isServerConfigNotEditable =
            static_cast<int>(ReadRegDWORD(L"IsServerConfigNotEditable", 0, root, key));

    hostLocationRecord =
        clientKeySettings.ReadDWORD(L"HostLocation", hostLocationRecord.value, perUser, 0, 0);
    serverListRecord = clientKeySettings.ReadString(L"Server", serverListRecord.text.c_str(), perUser);
    clientPortRecord = clientKeySettings.ReadDWORD(L"ClientPort", clientPortRecord.value, perUser, 0, 0);
    adminPortRecord = clientKeySettings.ReadDWORD(L"AdminPort", adminPortRecord.value, perUser, 0, 0);
    ctiPortRecord = clientKeySettings.ReadDWORD(L"CtiPort", ctiPortRecord.value, perUser, 0, 0);
    ctiSslModeRecord = clientKeySettings.ReadDWORD(L"CtiSSLMode", 0, perUser, 0, 2);
    acuInstanceKey = ReadRegWString(L"ACUInstanceKey", L"", root, key);
    clientLanguage = LowByte(ReadRegDWORD(L"Language", 0, root, key));
    VString ctiMain = ProductConstant(PC_KEY_CTIMAIN);
    // The per-user CtiMain value overrides the Client one and defaults to it; 0 after both steps
    // gives the UI language.
    clientLanguage = LowByte(ReadRegDWORD(L"Language", clientLanguage, HKEY_CURRENT_USER, ctiMain.c_str()));
    if (clientLanguage == 0)
        clientLanguage = UiPrimaryLanguage();
    customUserLoginOptionRecord =
        clientKeySettings.ReadDWORD(L"CustomUserLoginOption", customUserLoginOptionRecord.value, true, 0, 0);
    customUserName = ReadRegWString(L"CustomUserName", customUserName.c_str(), HKEY_CURRENT_USER, key);
    VString password = ReadEncryptedString(L"CustomUserPassword", HKEY_CURRENT_USER, key);
    // The field takes the new text's buffer; the old one is wiped before it goes.
    customUserPassword.swap(password);
    WipeText(password);
    tspDebugLevelRecord.SetValue(ReadRegDWORD(L"TSPDebugLevel", tspDebugLevelRecord.value, root, key));
    useIconsRecord.SetValue(ReadRegDWORD(L"UseIcons", useIconsRecord.value, root, key));
    netTimeOutRecord.SetValue(ReadRegDWORD(L"NetTimeOut", netTimeOutRecord.value, root, key));
    overrideMediamodeRecord.SetValue(
        ReadRegDWORD(L"OverrideMediamode", overrideMediamodeRecord.value, root, key));
    ignoreConnectFailedMachine = ReadRegDWORD(L"IgnoreConnectFailed", ignoreConnectFailedMachine, root, key);
    // The per-user value defaults to the machine value, so a user without their own entry inherits
    // it. The same applies to ClientAutoStart and EnableOutlookAddIn below.
    ignoreConnectFailedUser =
        ReadRegDWORD(L"IgnoreConnectFailed", ignoreConnectFailedMachine, HKEY_CURRENT_USER, key);
    clientAutoStartMachine = ReadRegDWORD(L"ClientAutoStart", clientAutoStartMachine, root, key);
    clientAutoStartUser = ReadRegDWORD(L"ClientAutoStart", clientAutoStartMachine, HKEY_CURRENT_USER, key);
    clientAutoStartRecord =
        clientKeySettings.ReadDWORD(L"ClientAutoStart", clientAutoStartMachine, true, 0, 0);
    enableOutlookAddInMachine = ReadRegBool(L"EnableOutlookAddIn", enableOutlookAddInMachine, root, key);
    enableOutlookAddInUser =
        ReadRegBool(L"EnableOutlookAddIn", enableOutlookAddInMachine, HKEY_CURRENT_USER, key);
    enableOutlookAddInRecord =
        clientKeySettings.ReadDWORD(L"EnableOutlookAddIn", enableOutlookAddInMachine ? 1 : 0, true, 0, 0);
}

void VLumbrixSettings::ReadCtiMainSwitches()
{
    bool outlook = ctiMainKeySettings.ReadBool(L"EnableOutlook", true, true).value;
    bool mapi = ctiMainKeySettings.ReadBool(L"EnableMAPI", true, true).value;
    // Outlook counts as enabled only when both switches are on; each switch defaults to on.
    enableOutlookAndMapi = outlook && mapi;
    enableLotusNotes = ctiMainKeySettings.ReadBool(L"EnableLotusNotes", true, true).value;
    enableTobit = ctiMainKeySettings.ReadBool(L"EnableTobit", true, true).value;
}

// The Multiline path is the one copied at construction, never the OEM library's.
void VLumbrixSettings::ReadMultilineKey()
{
    HKEY root = Root();
    const wchar_t* key = multilineKeyPath;
    // Unlike the Server and Client languages, a stored 0 stays 0 here, with no fallback to the UI
    // language.
    multilineLanguage = LowByte(ReadRegDWORD(L"Language", multilineLanguage, root, key));
    multilineTspDebugLevel = ReadRegDWORD(L"TSPDebugLevel", multilineTspDebugLevel, root, key);
    multilineUseIcons = ReadRegDWORD(L"UseIcons", multilineUseIcons, root, key);
    multilineNetTimeOut = ReadRegDWORD(L"NetTimeOut", multilineNetTimeOut, root, key);
    multilineOverrideMediamode = ReadRegDWORD(L"OverrideMediamode", multilineOverrideMediamode, root, key);
    // 2048 bytes is 1024 characters, cut to the field's 1023.
    ReadRegString(L"Server", multilineServer, 2048, root, key);
    multilineClientPort = ReadRegDWORD(L"ClientPort", multilineClientPort, root, key);
    customComputerLoginOption =
        ReadRegDWORD(L"CustomComputerLoginOption", customComputerLoginOption, root, key);
    forceLoginOption = ReadRegDWORD(L"ForceLoginOption", forceLoginOption, root, key);
    tlsRequireValidCert = ReadRegDWORD(L"TLSRequireValidCert", tlsRequireValidCert, root, key);
    allowLineEdit = ReadRegDWORD(L"AllowLineEdit", allowLineEdit, root, key);
    // 200 bytes is 100 characters, cut to the field's 99.
    ReadRegString(L"LoginName", loginName, 200, root, key);
    ReadEncryptedString(L"LoginPassword", loginPassword, root, key);
}
