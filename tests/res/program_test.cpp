/*
 * Reads two resources back from the running test program: the embedded manifest and the version
 * block. The manifest is searched for the asInvoker execution level. VersionText looks up one
 * string in the German UTF-16 string table of the version block. The version test checks that the
 * translation list, the names, the fixed numbers and their text forms agree.
 */
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/program_folder.h"

// The manifest and the version resource of a program that links the monitor's resources.

namespace {

TEST(ManifestTest, AsksToRunWithTheInvokersRights)
{
    HMODULE module = GetModuleHandleW(nullptr);
    // Manifest resource 1 is the one Windows reads for a program's own process.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(nullptr, found);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const std::string manifest(data, SizeofResource(module, found));
    EXPECT_NE(std::string::npos, manifest.find("<requestedExecutionLevel level=\"asInvoker\""));
}

std::wstring VersionText(const std::vector<BYTE>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    // 040704B0 selects language 0x0407 with code page 0x04B0 (1200, UTF-16), the same pair the
    // translation entry is checked against below.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
    // A missing entry and a zero length both give an empty text, which never equals an expected
    // name.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return std::wstring();
    }
    return static_cast<const wchar_t*>(value);
}

TEST(VersionTest, NamesTheProductItsMakerAndOneVersion)
{
    const std::wstring program = ModulePath(nullptr);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));

    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Each translation is a pair of words, language then code page, so 4 bytes hold the first
    // pair.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(0x0407, translation[0]);
    EXPECT_EQ(1200, translation[1]);

    EXPECT_EQ(L"Orbenta Monitor", VersionText(block, L"ProductName"));
    EXPECT_EQ(L"Velloran", VersionText(block, L"CompanyName"));

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_NE(0u, fixed->dwFileVersionMS | fixed->dwFileVersionLS);
    // Only the first three parts form the text. For example, dwFileVersionMS 0x00050000 and
    // dwFileVersionLS 0x000C0000 give L"5.0.12", and the low word of dwFileVersionLS is left out.
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, VersionText(block, L"FileVersion"));
    EXPECT_EQ(numbers, VersionText(block, L"ProductVersion"));
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
}

} // namespace
