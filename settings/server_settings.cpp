#include "settings/server_settings.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "net/platform.h"
#include "settings/encrypted.h"
#include "settings/oem.h"
#include "settings/registry_access.h"
#include "settings/system.h"
#include "settings/wipe.h"

VLumbrixSettings theSettings;

namespace {

// Encrypted values are read as at most 2047 bytes, 1023 characters, of stored text.
const size_t kEncryptedChars = 2048;
const DWORD kEncryptedBytes = 2047;
// ReadRegWString reads 1024 bytes into a text of 1024 characters.
const size_t kWorkChars = 1024;
const DWORD kWorkBytes = 1024;
const size_t kPassphraseChars = 256;
// Reads of a value that keeps growing between its size query and its read.
const int kWholeValueReads = 4;
// The passphrase's own key below the Server key, which the installation makes readable by
// Administrators and SYSTEM only.
const wchar_t kPassphraseKey[] = L"\\Passphrase";

// Copies text into field, cut to its capacity, and terminates it.
void CopyText(wchar_t* field, size_t capacity, const wchar_t* text)
{
    size_t length = wcslen(text);
    if (length > capacity - 1)
        length = capacity - 1;
    wmemcpy(field, text, length);
    field[length] = L'\0';
}

// Reads the value whole into data; false when it is missing, or still grew on the last try.
bool ReadWholeValue(HKEY key, const wchar_t* name, std::vector<BYTE>& data)
{
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    for (int attempt = 0; attempt < kWholeValueReads; ++attempt) {
        // Never a null buffer: the query would only give the size again.
        data.resize(size > 0 ? size : 1);
        size = static_cast<DWORD>(data.size());
        LONG result = RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size);
        if (result == ERROR_SUCCESS) {
            data.resize(size);
            return true;
        }
        if (result != ERROR_MORE_DATA)
            return false;
    }
    return false;
}

} // namespace

VLumbrixSettings::VLumbrixSettings()
{
    CopyText(multilineKeyPath, sizeof(multilineKeyPath) / sizeof(multilineKeyPath[0]),
             ProductConstant(PC_KEY_MULTILINE));
    serverListRecord.text.reserve(1500);
    customUserName.reserve(100);
    customUserPassword.reserve(100);

    bool nt = IsNT5OrLater() || IsNT();
    tspDebugLevelRecord.SetValue(0);
    useIconsRecord.SetValue(nt ? 1 : 0);
    netTimeOutRecord.SetValue(20000);
    overrideMediamodeRecord.SetValue(1);
    hostLocationRecord.SetValue(0);
    clientPortRecord.SetValue(7220);
    ctiPortRecord.SetValue(7222);
    adminPortRecord.SetValue(7221);
    customUserLoginOptionRecord.SetValue(0);
    ctiSslModeRecord.SetValue(0);
    if (nt)
        multilineUseIcons = 1;
}

VLumbrixSettings::~VLumbrixSettings()
{
    WipeText(serverPassword, sizeof(serverPassword) / sizeof(serverPassword[0]));
    WipeText(loginPassword, sizeof(loginPassword) / sizeof(loginPassword[0]));
    WipeText(adminPassword, sizeof(adminPassword) / sizeof(adminPassword[0]));
    WipeText(customUserPassword);
    WipeText(settingsPassphrase);
}

HKEY VLumbrixSettings::Root() const
{
    return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

DWORD VLumbrixSettings::ReadRegDWORD(const wchar_t* name, DWORD defaultValue, HKEY root,
                                     const wchar_t* subKey) const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, ViewAccess(root, KEY_READ | extraAccess), &key) != ERROR_SUCCESS)
        return defaultValue;
    DWORD type = 0;
    DWORD value = defaultValue;
    DWORD size = sizeof(value);
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD ? value : defaultValue;
}

bool VLumbrixSettings::ReadRegBool(const wchar_t* name, bool defaultValue, HKEY root,
                                   const wchar_t* subKey) const
{
    return ReadRegDWORD(name, defaultValue ? 1 : 0, root, subKey) != 0;
}

LONG VLumbrixSettings::WriteRegDWORD(const wchar_t* name, DWORD value, HKEY root, const wchar_t* subKey) const
{
    HKEY key = nullptr;
    LONG result = Platform().CreateRegistryKey(root, subKey, ViewAccess(root, KEY_WRITE | extraAccess), &key);
    if (result != ERROR_SUCCESS) {
        SetLastError(result);
        return result;
    }
    result = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return result;
}

LONG VLumbrixSettings::WriteRegString(const wchar_t* name, const wchar_t* text, HKEY root,
                                      const wchar_t* subKey) const
{
    HKEY key = nullptr;
    LONG result = Platform().CreateRegistryKey(root, subKey, ViewAccess(root, KEY_WRITE | extraAccess), &key);
    if (result != ERROR_SUCCESS) {
        SetLastError(result);
        return result;
    }
    DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    RegCloseKey(key);
    return result;
}

VString VLumbrixSettings::ReadRegWString(const wchar_t* name, const wchar_t* defaultValue, HKEY root,
                                         const wchar_t* subKey) const
{
    wchar_t work[kWorkChars] = {};
    CopyText(work, kWorkChars, defaultValue);
    ReadRegText(name, work, kWorkChars, kWorkBytes, root, subKey);
    return work;
}

VLumbrixSettings::TextRead VLumbrixSettings::ReadRegText(const wchar_t* name, wchar_t* field, size_t capacity,
                                                         DWORD byteLimit, HKEY root,
                                                         const wchar_t* subKey) const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, ViewAccess(root, KEY_READ | extraAccess), &key) != ERROR_SUCCESS)
        return TextRead::NoKey;
    // A value larger than the limit is cut to the bytes the limit takes. Windows leaves the
    // buffer of a read that does not fit undefined, so the value is read whole first.
    std::vector<BYTE> data;
    bool found = ReadWholeValue(key, name, data);
    RegCloseKey(key);
    if (!found)
        return TextRead::NoValue;
    size_t chars = std::min<size_t>((byteLimit + 1) / sizeof(wchar_t), capacity);
    size_t bytes = std::min<size_t>({data.size(), chars * sizeof(wchar_t), byteLimit});
    // Not even one character counts as a missing value.
    if (bytes < sizeof(wchar_t))
        return TextRead::NoValue;
    // The field is cleared first, so that a text without its NUL never leaves a mix of old
    // and new text in it.
    wmemset(field, L'\0', chars);
    memcpy(field, data.data(), bytes);
    field[chars - 1] = L'\0';
    return TextRead::Taken;
}

const VString& VLumbrixSettings::Passphrase()
{
    if (m_passphraseRead)
        return settingsPassphrase;
    m_passphraseRead = true;
    VString path = VString(ProductConstant(PC_KEY_SERVER)) + kPassphraseKey;
    HKEY key = nullptr;
    // Only the right to read values: a user the key does not admit gets no passphrase.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                      ViewAccess(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | extraAccess), &key) != ERROR_SUCCESS)
        return settingsPassphrase;
    wchar_t text[kPassphraseChars] = {};
    DWORD type = 0;
    DWORD size = sizeof(text) - sizeof(wchar_t);
    LONG result =
        RegQueryValueExW(key, L"SettingsPassphrase", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result == ERROR_SUCCESS && type == REG_SZ)
        settingsPassphrase = text;
    WipeText(text, kPassphraseChars);
    return settingsPassphrase;
}

int VLumbrixSettings::ReadEncryptedText(const wchar_t* name, wchar_t* field, size_t capacity, HKEY root,
                                        const wchar_t* subKey)
{
    wchar_t stored[kEncryptedChars] = {};
    TextRead read = ReadRegText(name, stored, kEncryptedChars, kEncryptedBytes, root, subKey);
    if (read == TextRead::NoKey)
        return -1;
    // A missing or short value leaves stored empty, which decrypts to "": the field is
    // emptied as for a value that does not decrypt.
    const VString& passphrase = Passphrase();
    VString clear;
    if (!passphrase.empty())
        clear = DecryptSettingValue(stored, passphrase.c_str());
    CopyText(field, capacity, clear.c_str());
    WipeText(clear);
    return 0;
}

VString VLumbrixSettings::ReadEncryptedString(const wchar_t* name, HKEY root, const wchar_t* subKey)
{
    wchar_t stored[kEncryptedChars] = {};
    if (ReadRegText(name, stored, kEncryptedChars, kEncryptedBytes, root, subKey) == TextRead::NoKey)
        return VString();
    const VString& passphrase = Passphrase();
    if (passphrase.empty())
        return VString();
    return DecryptSettingValue(stored, passphrase.c_str());
}
