/*
 * Test support for reading and writing the product's registry keys and for steering the platform
 * layer. Machine-wide keys are opened in the 32-bit registry view, and user keys in the default
 * view. The Put functions create the key as needed and write one value, and the Get functions
 * report success only for a value of the expected type. ProductKeysTest deletes both product trees
 * under both roots before and after each test, and in between installs a TestPlatform that can
 * pretend to be another system version and refuse chosen keys.
 */
#include "tests/settings/product_keys.h"

const wchar_t kServerKey[] = L"Software\\Velloran\\Orbenta3\\Server";
const wchar_t kAdminKey[] = L"Software\\Velloran\\Orbenta3\\Admin";
const wchar_t kClientKey[] = L"Software\\Velloran\\Orbenta3\\Client";
const wchar_t kCtiMainKey[] = L"Software\\Velloran\\Orbenta3\\CtiMain";
const wchar_t kMultilineKey[] = L"Software\\Velloran\\Orbenta3\\Multiline";
const wchar_t kClientPolicyKey[] = L"Software\\Policies\\Velloran\\Orbenta3\\Client";
const wchar_t kCtiMainPolicyKey[] = L"Software\\Policies\\Velloran\\Orbenta3\\CtiMain";

namespace {

// Machine-wide keys in the 32-bit view, where the product keeps them.
REGSAM ViewAccess(HKEY root, REGSAM access)
{
    return root == HKEY_LOCAL_MACHINE ? access | KEY_WOW64_32KEY : access;
}

const wchar_t* const kProductTrees[] = {L"Software\\Velloran\\Orbenta3",
                                        L"Software\\Policies\\Velloran\\Orbenta3"};

// Deletes a key and everything below it, depth first. Child names are collected and the key is
// closed before recursing, so no deletion shifts the indexes being enumerated. A path that cannot
// be opened counts as absent and passes, while a failed delete fails the calling test.
void DeleteTree(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, ViewAccess(root, KEY_READ), &key) != ERROR_SUCCESS)
        return;
    std::vector<std::wstring> children;
    wchar_t name[256];
    // The length is both input and output: RegEnumKeyExW overwrites it with the name's length, so
    // it is reset to 256 before each next index.
    DWORD length = 256;
    for (DWORD i = 0;
         RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = 256)
        children.push_back(name);
    RegCloseKey(key);
    for (const std::wstring& child : children)
        DeleteTree(root, path + L"\\" + child);
    // This uses the same view flag as the open, so a machine key is deleted from the 32-bit view
    // it was found in.
    LONG result = RegDeleteKeyExW(root, path.c_str(), ViewAccess(root, 0), 0);
    ASSERT_EQ(ERROR_SUCCESS, result) << "cannot delete a product key";
}

void DeleteProductKeys()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const wchar_t* tree : kProductTrees)
            DeleteTree(root, tree);
}

// Creates or opens a key for writing; a failure is recorded in the running test, and the caller
// checks the returned key.
HKEY CreateForTest(HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    LONG result =
        RegCreateKeyExW(root, path, 0, nullptr, 0, ViewAccess(root, KEY_WRITE), nullptr, &key, nullptr);
    EXPECT_EQ(ERROR_SUCCESS, result);
    return key;
}

} // namespace

void PutBytes(HKEY root, const wchar_t* path, const wchar_t* name, const void* data, DWORD size, DWORD type)
{
    HKEY key = CreateForTest(root, path);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void PutDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value)
{
    PutBytes(root, path, name, &value, sizeof(value), REG_DWORD);
}

void PutText(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text, DWORD type)
{
    // The size counts the terminator: a 3-unit text is written as 4 wide units, that is 8 bytes.
    PutBytes(root, path, name, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), type);
}

bool GetDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD size = sizeof(value);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, ViewAccess(root, KEY_READ), &key) != ERROR_SUCCESS)
        return false;
    // A value of any other type is refused even if it was read, and a value larger than a DWORD
    // fails with ERROR_MORE_DATA.
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD;
}

bool GetText(HKEY root, const wchar_t* path, const wchar_t* name, std::wstring& text)
{
    wchar_t buffer[4096] = {};
    DWORD type = 0;
    // One unit is held back and the buffer starts zeroed, so a stored text without its own
    // terminator still ends in one when it is copied into text.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, ViewAccess(root, KEY_READ), &key) != ERROR_SUCCESS)
        return false;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    text = buffer;
    return result == ERROR_SUCCESS && type == REG_SZ;
}

void DeleteKeyTree(HKEY root, const wchar_t* path)
{
    DeleteTree(root, path);
}

bool KeyExists(HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, ViewAccess(root, KEY_READ), &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every later VersionInfo and Version call answers with these values in place of the real ones.
void TestPlatform::PretendVersion(DWORD platformId, DWORD major)
{
    m_pretend = true;
    m_platformId = platformId;
    m_major = major;
}

// Only the platform id and the major version are replaced; the other fields keep their real
// values. Nothing is replaced when the real query fails.
bool TestPlatform::VersionInfo(OSVERSIONINFOW* info)
{
    if (!VPlatform::VersionInfo(info))
        return false;
    if (m_pretend) {
        info->dwPlatformId = m_platformId;
        info->dwMajorVersion = m_major;
    }
    return true;
}

DWORD TestPlatform::Version()
{
    if (!m_pretend)
        return VPlatform::Version();
    // Sets the high bit for any platform but NT and puts the major version in the low bits. For
    // example, NT with major 6 gives 6, and another platform with major 4 gives 0x80000004.
    return (m_platformId == VER_PLATFORM_WIN32_NT ? 0 : 0x80000000) | m_major;
}

LONG TestPlatform::CreateRegistryKey(HKEY root, const wchar_t* path, REGSAM access, HKEY* key)
{
    // A key is refused when its root matches a refused entry and its path matches that entry
    // ignoring case; the refusal returns ERROR_ACCESS_DENIED without calling the real platform.
    for (const auto& refused : m_refused)
        if (refused.first == root && _wcsicmp(refused.second.c_str(), path) == 0)
            return ERROR_ACCESS_DENIED;
    return VPlatform::CreateRegistryKey(root, path, access, key);
}

void ProductKeysTest::SetUp()
{
    // Keys left by an earlier run are deleted before the platform is replaced; TearDown undoes
    // both steps in reverse order.
    DeleteProductKeys();
    m_previous = SetPlatform(&m_platform);
}

void ProductKeysTest::TearDown()
{
    SetPlatform(m_previous);
    DeleteProductKeys();
}
