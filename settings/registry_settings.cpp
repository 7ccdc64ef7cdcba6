/*
 * Implements the reads of VRegistrySettings. Each read looks first under the policy twin of the
 * key, then in the ordinary hive, and its record tells whether the value was found and why it is
 * locked. SetKeyPath must run first: it fixes keyPath, derives policyKeyPath for paths starting
 * with Software, and sets noWriteAccess from a write probe that decides the lock of machine-wide
 * values. Keys under HKEY_LOCAL_MACHINE are opened in the 32-bit view, and every helper closes its
 * key before returning.
 */
#include "settings/registry_settings.h"

#include "net/platform.h"
#include "settings/registry_access.h"

namespace {

const wchar_t kSoftware[] = L"Software";
const int kSoftwareLength = 8;
// Texts are read into 1024 characters, at most 1023 of them stored, so they stay terminated.
const int kTextChars = 1024;
const DWORD kTextBytes = 2046;

HKEY HiveOf(bool perUser)
{
    return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// "Sub\Name" names the value Name in the sub-key Sub.
struct ValueLocation
{
    VString path;
    const wchar_t* name;
};

ValueLocation Locate(const VString& keyPath, const wchar_t* name)
{
    // The last backslash splits the name: "Net\Port" under keyPath K reads value Port from K\Net,
    // while a name without a backslash reads from keyPath itself.
    const wchar_t* slash = wcsrchr(name, L'\\');
    if (!slash)
        return {keyPath, name};
    VString path = keyPath;
    path += L'\\';
    path.append(name, slash - name);
    return {path, slash + 1};
}

} // namespace

void VRegistrySettings::SetKeyPath(VString path)
{
    keyPath = path;
    // Only a path starting with Software, in any case, gets a twin: Software\A\B gives
    // Software\Policies\A\B. Other paths leave policyKeyPath as it was, which for a fresh object
    // is empty and turns the policy lookup off.
    if (CompareNoCase(keyPath.Left(kSoftwareLength).c_str(), kSoftware) == 0)
        policyKeyPath =
            L"Software\\Policies" + keyPath.Right(static_cast<int>(keyPath.size()) - kSoftwareLength);
    // The probe uses keyPath, so it must follow the assignment above; failing to open or write the
    // per-user key makes machine-wide reads come back locked.
    noWriteAccess = !WriteDWORD(L"RegCheck", 1, true);
}

bool VRegistrySettings::WriteDWORD(const wchar_t* name, DWORD value, bool perUser) const
{
    HKEY root = HiveOf(perUser);
    HKEY key = nullptr;
    if (Platform().CreateRegistryKey(root, keyPath.c_str(), ViewAccess(root, KEY_WRITE | extraAccess),
                                     &key) != ERROR_SUCCESS)
        return false;
    LONG result =
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool VRegistrySettings::QueryDWORD(HKEY root, const VString& path, const wchar_t* name, DWORD& value) const
{
    ValueLocation at = Locate(path, name);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, at.path.c_str(), 0, ViewAccess(root, KEY_READ | extraAccess), &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // The buffer holds exactly one DWORD: a larger value fails the query and another type is
    // refused, so value changes only on success.
    LONG result = RegQueryValueExW(key, at.name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD)
        return false;
    value = data;
    return true;
}

VRegistrySettings::TextRead VRegistrySettings::QueryText(HKEY root, const VString& path, const wchar_t* name,
                                                         VString& text) const
{
    ValueLocation at = Locate(path, name);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, at.path.c_str(), 0, ViewAccess(root, KEY_READ | extraAccess), &key) !=
        ERROR_SUCCESS)
        return TextRead::Missing;
    wchar_t stored[kTextChars] = {};
    DWORD type = 0;
    DWORD size = kTextBytes;
    LONG result = RegQueryValueExW(key, at.name, nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return TextRead::Missing;
    text = stored;
    if (type == REG_SZ)
        return TextRead::Read;
    wchar_t expanded[kTextChars] = {};
    // needed counts the terminator, so an expansion of 1022 characters returns 1023 and is taken;
    // 0 reports a failure, after the stored text was already kept.
    DWORD needed = ExpandEnvironmentStringsW(stored, expanded, kTextChars - 1);
    if (needed == 0)
        return TextRead::ExpansionFailed;
    // An expansion that does not fit keeps the stored text.
    if (needed <= kTextChars - 1)
        text = expanded;
    return TextRead::Read;
}

void VRegistrySettings::SetOrdinaryLock(VRegistrySettingsValue& record, bool perUser) const
{
    // Per-user values are never locked by ownership; machine values get lock reason 1 only when
    // the write probe failed.
    if (perUser) {
        record.locked = false;
        record.lockReason = 0;
    } else {
        record.locked = noWriteAccess;
        record.lockReason = noWriteAccess ? 1 : 0;
    }
}

VRegistrySettingsDWORD VRegistrySettings::ReadDWORD(const wchar_t* name, DWORD defaultValue, bool perUser,
                                                    DWORD minimum, DWORD maximum) const
{
    VRegistrySettingsDWORD record;
    record.value = defaultValue;
    // The machine policy is tried first and the per-user policy only when perUser; the first hit
    // stops the search. A failed query leaves record.value at the default.
    if (!policyKeyPath.empty()) {
        if (QueryDWORD(HKEY_LOCAL_MACHINE, policyKeyPath, name, record.value) ||
            (perUser && QueryDWORD(HKEY_CURRENT_USER, policyKeyPath, name, record.value))) {
            record.locked = true;
            record.lockReason = 2;
            record.found = true;
        }
    }
    if (!record.found) {
        record.found = QueryDWORD(HiveOf(perUser), keyPath, name, record.value);
        SetOrdinaryLock(record, perUser);
    }
    // Both zero turns clamping off; otherwise the value, even the default, is clamped, so 5 with
    // minimum 10 and maximum 100 becomes 10.
    if (minimum != 0 || maximum != 0) {
        if (record.value < minimum)
            record.value = minimum;
        if (record.value > maximum)
            record.value = maximum;
    }
    return record;
}

VRegistrySettingsBool VRegistrySettings::ReadBool(const wchar_t* name, bool defaultValue, bool perUser) const
{
    // Any non-zero DWORD reads as true, for example 2.
    VRegistrySettingsDWORD number = ReadDWORD(name, defaultValue ? 1 : 0, perUser, 0, 0);
    VRegistrySettingsBool record;
    record.value = number.value != 0;
    record.locked = number.locked;
    record.lockReason = number.lockReason;
    record.found = number.found;
    return record;
}

VRegistrySettingsString VRegistrySettings::ReadString(const wchar_t* name, const wchar_t* defaultValue,
                                                      bool perUser) const
{
    VRegistrySettingsString record;
    // A null default becomes "".
    record.text = defaultValue ? defaultValue : L"";
    if (!policyKeyPath.empty()) {
        // Here a policy REG_EXPAND_SZ whose expansion failed still counts as found and locked,
        // unlike the ordinary read below.
        if (QueryText(HKEY_LOCAL_MACHINE, policyKeyPath, name, record.text) != TextRead::Missing ||
            (perUser &&
             QueryText(HKEY_CURRENT_USER, policyKeyPath, name, record.text) != TextRead::Missing)) {
            record.locked = true;
            record.lockReason = 2;
            record.found = true;
        }
    }
    if (!record.found) {
        // A REG_EXPAND_SZ whose expansion failed keeps its stored text but does not count.
        record.found = QueryText(HiveOf(perUser), keyPath, name, record.text) == TextRead::Read;
        SetOrdinaryLock(record, perUser);
    }
    return record;
}
