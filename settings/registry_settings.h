#ifndef SETTINGS_REGISTRY_SETTINGS_H
#define SETTINGS_REGISTRY_SETTINGS_H

#include <windows.h>

#include "settings/strings.h"

// A value read through VRegistrySettings, with where it came from.
class VRegistrySettingsValue
{
public:
    virtual ~VRegistrySettingsValue() = default;

    // The user cannot change the value: it came from a policy key, or it is machine-wide
    // and the user may not write the product's keys.
    bool locked = false;
    // 2 policy, 1 machine value without write access, 0 changeable.
    LONG lockReason = 0;
    // The value was present with an accepted type.
    bool found = false;
};

class VRegistrySettingsDWORD : public VRegistrySettingsValue
{
public:
    // Stores v unless the record is locked; the flags stay as they are.
    void SetValue(DWORD v)
    {
        if (!locked)
            value = v;
    }

    DWORD value = 0;
};

class VRegistrySettingsBool : public VRegistrySettingsValue
{
public:
    bool value = false;
};

class VRegistrySettingsString : public VRegistrySettingsValue
{
public:
    VRegistrySettingsString() = default;
    explicit VRegistrySettingsString(size_t reserve) { text.reserve(reserve); }
    VRegistrySettingsString(const VRegistrySettingsString&) = default;
    VRegistrySettingsString& operator=(const VRegistrySettingsString&) = default;

    VString text;
};

// Typed reads of one product key with policy precedence: a value under the key's policy
// twin ("Software\Policies\..." for a "Software\..." path) wins and comes back locked.
// Binding probes whether the user can write the per-user copy of the key; when not, the
// machine-wide values read through the object come back locked as well.
//
// A value name "Sub\Name" reads Name from the sub-key Sub of the key (and of its twin).
// Nothing is cached: every read opens and closes its keys anew.
class VRegistrySettings
{
public:
    VRegistrySettings() = default;
    virtual ~VRegistrySettings() = default;

    // Binds to a path below HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER and writes the DWORD
    // "RegCheck" = 1 under HKEY_CURRENT_USER\keyPath as the write probe.
    virtual void SetKeyPath(VString path);
    virtual void Reserved1() {}
    virtual void Reserved2() {}

    // perUser reads HKEY_CURRENT_USER and also consults its policy twin; otherwise
    // HKEY_LOCAL_MACHINE. The result is clamped to [minimum, maximum] unless both are 0.
    VRegistrySettingsDWORD ReadDWORD(const wchar_t* name, DWORD defaultValue, bool perUser, DWORD minimum,
                                     DWORD maximum) const;
    VRegistrySettingsBool ReadBool(const wchar_t* name, bool defaultValue, bool perUser) const;
    // REG_SZ, or REG_EXPAND_SZ expanded; at most 1023 characters.
    VRegistrySettingsString ReadString(const wchar_t* name, const wchar_t* defaultValue, bool perUser) const;
    bool WriteDWORD(const wchar_t* name, DWORD value, bool perUser) const;

    bool noWriteAccess = false;
    VString keyPath;
    VString policyKeyPath;
    DWORD extraAccess = 0;

private:
    // ExpansionFailed: a REG_EXPAND_SZ whose expansion failed; its stored text was taken.
    enum class TextRead
    {
        Missing,
        Read,
        ExpansionFailed
    };

    bool QueryDWORD(HKEY root, const VString& path, const wchar_t* name, DWORD& value) const;
    TextRead QueryText(HKEY root, const VString& path, const wchar_t* name, VString& text) const;
    void SetOrdinaryLock(VRegistrySettingsValue& record, bool perUser) const;
};

#endif
