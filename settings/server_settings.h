#ifndef SETTINGS_SERVER_SETTINGS_H
#define SETTINGS_SERVER_SETTINGS_H

#include <windows.h>

#include <stddef.h>

#include "net/sync.h"
#include "settings/registry_settings.h"
#include "settings/strings.h"

// Which server the monitor connects to (the Admin key's "ConnectionType").
enum ConnectionType
{
    ConnectionTypeUnset = -1,
    // The server on this computer: its admin bind address (or 127.0.0.1) and admin port.
    ConnectionTypeLocal = 1,
    // The first entry of the Admin key's "Server" and the Admin key's port; any value
    // other than 1 is treated so.
    ConnectionTypeRemote = 2,
};

// The settings of the server product from its Server, Admin, Client, CtiMain and Multiline
// keys. The program has one, theSettings. Loading (ReadServerKey, ReadAll) runs on the GUI
// thread at start-up; afterwards the GUI thread stores a new connection target while the
// reconnect worker reads it, so the target is only reached through GetConnectHost,
// GetConnectPort, SetServer and SetConnectionType, which share one lock.
//
// Fixed text fields hold at most their size minus one characters and stay terminated.
class VLumbrixSettings
{
public:
    VLumbrixSettings();
    // Wipes the decrypted passwords and the passphrase; writes nothing.
    virtual ~VLumbrixSettings();
    VLumbrixSettings(const VLumbrixSettings&) = delete;
    VLumbrixSettings& operator=(const VLumbrixSettings&) = delete;

    // Loading. Both return 0; missing values keep the field or give the built-in default,
    // but leave the passwords empty.
    int ReadServerKey();
    // Reads the Admin key; on the first run (no stored server or type) chooses the local
    // server when it is installed or running, else the first entry of the client's list.
    int ReadAdminKey();
    // ReadServerKey, the Client, CtiMain and Multiline values, the write probes, and
    // ReadAdminKey last.
    int ReadAll();

    // The connection target.
    // Stores and writes host (cut to 254 characters) and port (0 keeps the current one);
    // returns the registry error of the port write.
    int SetServer(const wchar_t* host, DWORD port);
    int SetConnectionType(int type);
    // A copy of the caller's own.
    VString GetConnectHost() const;
    DWORD GetConnectPort() const;

    // Entry index of the client's ";"-separated server list (empty entries count);
    // -1 gives the whole list.
    VString GetServerListEntry(int index) const;
    // 1 when the server's mutex exists or cannot be created, else 0.
    int IsServerRunning() const;

    // Registry primitives. root is HKEY_LOCAL_MACHINE (32-bit view) or HKEY_CURRENT_USER.
    DWORD ReadRegDWORD(const wchar_t* name, DWORD defaultValue, HKEY root, const wchar_t* subKey) const;
    bool ReadRegBool(const wchar_t* name, bool defaultValue, HKEY root, const wchar_t* subKey) const;
    LONG WriteRegDWORD(const wchar_t* name, DWORD value, HKEY root, const wchar_t* subKey) const;
    LONG WriteRegString(const wchar_t* name, const wchar_t* text, HKEY root, const wchar_t* subKey) const;
    // The value as stored, whatever its type, up to 511 characters (a longer one is cut);
    // the default when absent or shorter than one character.
    VString ReadRegWString(const wchar_t* name, const wchar_t* defaultValue, HKEY root,
                           const wchar_t* subKey) const;
    // The value as stored, whatever its type, into field: its first byteLimit bytes, so a
    // longer value is cut, and at most N - 1 characters. A missing value, or one of fewer
    // than 2 bytes, leaves the field; -1 when the key cannot be opened, else 0.
    template <size_t N>
    int ReadRegString(const wchar_t* name, wchar_t (&field)[N], DWORD byteLimit, HKEY root,
                      const wchar_t* subKey) const
    {
        return ReadRegText(name, field, N, byteLimit, root, subKey) == TextRead::NoKey ? -1 : 0;
    }
    // Decrypted with the installation's passphrase; "" for a missing or undecryptable value
    // (one longer than the 2047 bytes read is cut, and so does not decrypt).
    VString ReadEncryptedString(const wchar_t* name, HKEY root, const wchar_t* subKey);
    // The same into field, cut to N - 1 characters: a missing, empty, too short or
    // undecryptable value empties it. -1 and the field untouched only when the key cannot
    // be opened, else 0.
    template <size_t N>
    int ReadEncryptedString(const wchar_t* name, wchar_t (&field)[N], HKEY root, const wchar_t* subKey)
    {
        return ReadEncryptedText(name, field, N, root, subKey);
    }

    VRegistrySettings clientKeySettings;
    VRegistrySettings ctiMainKeySettings;
    BYTE serverLanguage = 7;
    bool perUser = false;
    bool noGlobalPrefix = false;
    wchar_t serverLogin[100] = L"Administrator";
    wchar_t serverPassword[100] = {};
    DWORD serverClientPort = 7220;
    wchar_t clientBindAddress[50] = {};
    DWORD serverAdminPort = 7221;
    wchar_t adminBindAddress[50] = {};
    DWORD serverCtiPort = 7222;
    wchar_t ctiBindAddress[50] = {};
    DWORD serverCtiSslMode = 0;
    wchar_t ctiSslCertificateHash[100] = {};
    DWORD machineSettingsReadOnly = 0;
    BYTE clientLanguage = 7;
    int isServerConfigNotEditable = 0;
    VRegistrySettingsDWORD tspDebugLevelRecord;
    VRegistrySettingsDWORD useIconsRecord;
    VRegistrySettingsDWORD netTimeOutRecord;
    VRegistrySettingsDWORD overrideMediamodeRecord;
    VRegistrySettingsDWORD hostLocationRecord;
    VRegistrySettingsString serverListRecord;
    VRegistrySettingsDWORD clientPortRecord;
    VRegistrySettingsDWORD ctiPortRecord;
    VRegistrySettingsDWORD adminPortRecord;
    VRegistrySettingsDWORD customUserLoginOptionRecord;
    VString customUserName;
    VString customUserPassword;
    VRegistrySettingsDWORD ctiSslModeRecord;
    DWORD ignoreConnectFailedMachine = 0;
    DWORD ignoreConnectFailedUser = 0;
    VString acuInstanceKey;
    DWORD clientAutoStartMachine = 1;
    DWORD clientAutoStartUser = 0;
    VRegistrySettingsDWORD clientAutoStartRecord;
    bool enableOutlookAddInMachine = true;
    bool enableOutlookAddInUser = false;
    VRegistrySettingsDWORD enableOutlookAddInRecord;
    bool enableOutlookAndMapi = true;
    bool enableLotusNotes = true;
    bool enableTobit = true;
    BYTE multilineLanguage = 7;
    wchar_t multilineKeyPath[260] = {};
    DWORD multilineTspDebugLevel = 0;
    DWORD multilineUseIcons = 0;
    DWORD multilineNetTimeOut = 20000;
    DWORD multilineOverrideMediamode = 1;
    wchar_t multilineServer[1024] = {};
    DWORD multilineClientPort = 7220;
    DWORD tlsRequireValidCert = 0;
    DWORD allowLineEdit = 1;
    DWORD forceLoginOption = 0;
    DWORD customComputerLoginOption = 0;
    wchar_t loginName[100] = {};
    wchar_t loginPassword[100] = {};
    // The connection target: read and written through the operations above only.
    int connectionType = ConnectionTypeLocal;
    wchar_t adminServer[255] = {};
    DWORD adminPort = 7221;
    wchar_t adminLogin[255] = L"Administrator";
    wchar_t adminPassword[255] = {};
    DWORD rememberPassword = 0;
    DWORD logLevel = 0;
    DWORD extraAccess = 0;
    DWORD transferAnnouncementSecondsTimeout = 5;

private:
    HKEY Root() const;
    void ChooseFirstRunConnection();
    void ProbeMachineWriteAccess();
    void ReadClientKey();
    void ReadCtiMainSwitches();
    void ReadMultilineKey();
    enum class TextRead
    {
        NoKey,
        // No such value, or one of fewer than 2 bytes: the field is left.
        NoValue,
        Taken
    };
    TextRead ReadRegText(const wchar_t* name, wchar_t* field, size_t capacity, DWORD byteLimit, HKEY root,
                         const wchar_t* subKey) const;
    int ReadEncryptedText(const wchar_t* name, wchar_t* field, size_t capacity, HKEY root,
                          const wchar_t* subKey);
    // The passphrase of the encrypted values comes with the installation: the machine-wide
    // REG_SZ "SettingsPassphrase" in the key "Passphrase" below the Server key, which only
    // Administrators and SYSTEM may read, so that it does not sit beside what it protects.
    // Read at the first encrypted read (never during static initialisation), and never
    // created here. A user who cannot read it gets "" for every encrypted value.
    const VString& Passphrase();

    VString settingsPassphrase;
    bool m_passphraseRead = false;
    // Guards the connection target; loading holds it too.
    mutable VCriticalSection m_targetLock;
};

extern VLumbrixSettings theSettings;

#endif
