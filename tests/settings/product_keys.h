#ifndef TESTS_SETTINGS_PRODUCT_KEYS_H
#define TESTS_SETTINGS_PRODUCT_KEYS_H

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/platform.h"

// The product's key paths. Machine-wide keys are reached in the 32-bit view, as the
// product reaches them.
extern const wchar_t kServerKey[];
extern const wchar_t kAdminKey[];
extern const wchar_t kClientKey[];
extern const wchar_t kCtiMainKey[];
extern const wchar_t kMultilineKey[];
extern const wchar_t kClientPolicyKey[];
extern const wchar_t kCtiMainPolicyKey[];

// Direct registry access for arranging and checking a case.
void PutDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value);
void PutText(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text,
             DWORD type = REG_SZ);
void PutBytes(HKEY root, const wchar_t* path, const wchar_t* name, const void* data, DWORD size, DWORD type);
bool GetDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD& value);
bool GetText(HKEY root, const wchar_t* path, const wchar_t* name, std::wstring& text);
bool KeyExists(HKEY root, const wchar_t* path);
// Deletes path and everything below it.
void DeleteKeyTree(HKEY root, const wchar_t* path);

// Stands for what Wine cannot be: a user who may not write some keys, another Windows.
class TestPlatform : public VPlatform
{
public:
    // Creating (and so writing) the key fails as it does without the right to write there.
    void Refuse(HKEY root, const wchar_t* path) { m_refused.emplace_back(root, path); }
    // The system reports this platform id (VER_PLATFORM_WIN32_NT, ..._WINDOWS) and version.
    void PretendVersion(DWORD platformId, DWORD major);

    LONG CreateRegistryKey(HKEY root, const wchar_t* path, REGSAM access, HKEY* key) override;
    bool VersionInfo(OSVERSIONINFOW* info) override;
    DWORD Version() override;

private:
    std::vector<std::pair<HKEY, std::wstring>> m_refused;
    bool m_pretend = false;
    DWORD m_platformId = 0;
    DWORD m_major = 0;
};

// Each case starts and ends with no product keys (ordinary and policy, both hives), and
// with a provider that refuses nothing unless the case says so.
class ProductKeysTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    TestPlatform m_platform;

private:
    VPlatform* m_previous = nullptr;
};

#endif
