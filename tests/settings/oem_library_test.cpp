/*
 * Runs each OEM library scenario in a child process and checks what the OEM layer then answers.
 * The parent test copies the program, and the library the scenario names, into fresh folders. It
 * then starts the copy with a filter naming one disabled OemChild test, waits for it and reads its
 * log. Each child calls LoadOemLibrary and compares every OEM query with either the library's
 * values or the built-in ones. A fresh process per scenario means each child starts with no
 * library loaded.
 */
#include "settings/oem.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/program_folder.h"

// Each OEM library scenario runs in a process of its own, from a fresh folder that holds a
// copy of this program and, as "wendoc2.dll", one of the stand-in libraries built beside
// it. The children are the disabled OemChild tests; the parent runs one by its filter.

namespace {

// If the child runs longer than this, the wait check fails and the exit code read afterwards is
// not 0, so the test fails.
const DWORD kChildTimeoutMs = 60000;
// Number of CreateProcessW tries before the test gives up.
const int kStartAttempts = 3;

// Reads a whole file as bytes, or returns an empty text if the file cannot be opened. Reading
// stops at end of file, where ReadFile succeeds with zero bytes, or at the first failed read.
std::string ReadFileText(const std::wstring& path)
{
    std::string text;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    return text;
}

struct Scenario
{
    const char* name;
    const wchar_t* besideProgram;   // copied next to the program as wendoc2.dll
    const wchar_t* inCurrentFolder; // copied into the child's current folder as wendoc2.dll
};

class OemLibraryTest : public testing::TestWithParam<Scenario>
{
};

// Prepares the child's two folders, runs the child and expects it to exit with 0 and to report one
// passed test. The files and folders are removed at the end only if every ASSERT before that point
// has passed, because a failed ASSERT returns from the test early.
TEST_P(OemLibraryTest, ChildPasses)
{
    const Scenario& scenario = GetParam();
    // The scenario name is widened one char at a time; it names both the folders and the child
    // test. This is correct only because the names are ASCII.
    const std::wstring name(scenario.name, scenario.name + strlen(scenario.name));
    const std::wstring self = ModulePath(nullptr);
    const std::wstring built = Folder(self);
    const std::wstring folder = FreshFolder(name);
    const std::wstring current = FreshFolder(name + L"-current");
    // The child runs from this copy, so the folder beside its program is the fresh one. That
    // folder holds only the library the scenario puts there.
    const std::wstring program = folder + L"settings_oem_tests.exe";
    const std::wstring log = current + L"child.log";

    ASSERT_TRUE(CopyFileW(self.c_str(), program.c_str(), FALSE));
    if (scenario.besideProgram) {
        ASSERT_TRUE(
            CopyFileW((built + scenario.besideProgram).c_str(), (folder + L"wendoc2.dll").c_str(), FALSE));
    }
    if (scenario.inCurrentFolder) {
        ASSERT_TRUE(
            CopyFileW((built + scenario.inCurrentFolder).c_str(), (current + L"wendoc2.dll").c_str(), FALSE));
    }

    // The log handle is inheritable and is passed as both standard output and standard error, so
    // everything the child's tests print lands in the log.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE output =
        CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    // The flag is needed because every child test is named DISABLED_. The filter picks the one for
    // this scenario; for example, Complete runs OemChild.DISABLED_Complete.
    std::wstring commandLine =
        L"\"" + program + L"\" --gtest_also_run_disabled_tests --gtest_filter=OemChild.DISABLED_" + name;
    PROCESS_INFORMATION process = {};
    // On a busy machine Wine's CreateProcessW has failed here at once, before the child ran
    // a line of its own; the start is tried again, and the last error kept for the report.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
        // Inheritance is on so the child receives the log handle. The child's current folder is
        // the second fresh folder, where OnlyInCurrentFolder puts its library.
        started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 current.c_str(), &startup, &process);
        startError = started ? 0 : GetLastError();
    }
    // The parent closes its copy whether or not the start worked; a started child keeps its own
    // inherited handle.
    CloseHandle(output);
    ASSERT_TRUE(started) << "CreateProcessW failed " << kStartAttempts << " times, last error " << startError;
    // Starts at 1 so that a failed GetExitCodeProcess cannot read as success.
    DWORD exitCode = 1;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, kChildTimeoutMs), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string childOutput = ReadFileText(log);
    EXPECT_EQ(exitCode, 0u) << childOutput;
    // An exit code of 0 alone would also come from a filter that matched no test; this line shows
    // that one child test ran and passed.
    EXPECT_NE(childOutput.find("[  PASSED  ] 1 test"), std::string::npos) << childOutput;

    DeleteFileW(program.c_str());
    DeleteFileW((folder + L"wendoc2.dll").c_str());
    DeleteFileW((current + L"wendoc2.dll").c_str());
    DeleteFileW(log.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(current.c_str());
}

// Each name matches a child test. PathCannotBeFormed copies the complete library beside the
// program, but its child passes a handle that names no module.
INSTANTIATE_TEST_SUITE_P(Scenarios, OemLibraryTest,
                         testing::Values(Scenario{"Complete", L"oem_complete.dll", nullptr},
                                         Scenario{"MissingFirstExport", L"oem_missing_first.dll", nullptr},
                                         Scenario{"MissingLaterExport", L"oem_missing_later.dll", nullptr},
                                         Scenario{"NullTexts", L"oem_null_texts.dll", nullptr},
                                         Scenario{"LongConversions", L"oem_converting.dll", nullptr},
                                         Scenario{"OnlyInCurrentFolder", nullptr, L"oem_complete.dll"},
                                         Scenario{"PathCannotBeFormed", L"oem_complete.dll", nullptr}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// The children.

HMODULE LibraryBesideProgram()
{
    // GetModuleHandleW loads nothing, so a null result means no library from the program's folder
    // is in the process.
    return GetModuleHandleW((Folder(ModulePath(nullptr)) + L"wendoc2.dll").c_str());
}

HWND LastDialogSeenByLibrary()
{
    using Function = HWND(__cdecl*)();
    // Asks the loaded library, through its extra export, which window its dialog conversion last
    // received; the result is null when the export cannot be found.
    auto function =
        reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetOemModule(), "TestLastDialog")));
    return function ? function() : nullptr;
}

HWND FakeWindow()
{
    // Used as a window handle only to check that ConvertDialogItems passes it to the library
    // unchanged.
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234));
}

std::wstring Converted(const wchar_t* text)
{
    // Converts in place inside a 1024-unit buffer and returns the text up to the first terminator.
    wchar_t buffer[1024];
    lstrcpynW(buffer, text, 1024);
    ConvertString(buffer, 1024);
    return buffer;
}

std::string ConvertedA(const char* text)
{
    char buffer[1024];
    lstrcpynA(buffer, text, 1024);
    ConvertStringA(buffer, 1024);
    return buffer;
}

// These are the answers the OEM layer gives when it uses no library export. The scenarios that
// load nothing, or that fail at the first export, all end here.
void ExpectBuiltInValues()
{
    EXPECT_EQ(GetOemLogoBitmap(), nullptr);
    EXPECT_EQ(GetOemWizardTopBitmap(), nullptr);
    EXPECT_STREQ(ProductConstant(PC_KEY_SERVER), L"Software\\Velloran\\Orbenta3\\Server");
    EXPECT_STREQ(ProductConstantA(PC_ADMIN_PORT), "7221");
    EXPECT_EQ(GetProductFeatures(), 0xEFFFu);
    EXPECT_EQ(Converted(L"APP_NAME"), L"Sarnello");
    EXPECT_EQ(ConvertedA("APP_NAME"), "Sarnello");
    EXPECT_EQ(GetOemId(), 0);
    EXPECT_EQ(GetOemColor(3), 0x97F9E8u);
}

TEST(OemChild, DISABLED_Complete)
{
    // Returns 0 when every export resolves. The module must be the one beside the program, not a
    // library of the same name found elsewhere.
    ASSERT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), 0);
    ASSERT_NE(GetOemModule(), nullptr);
    EXPECT_EQ(GetOemModule(), LibraryBesideProgram());
    EXPECT_EQ(GetOemLogoBitmap(), reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0xB17)));
    EXPECT_EQ(GetOemWizardTopBitmap(), reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0xB18)));
    // The library is asked for every id, also outside the built-in range.
    EXPECT_STREQ(ProductConstant(PC_KEY_SERVER), L"oem 4");
    EXPECT_STREQ(ProductConstant(39), L"oem 39");
    EXPECT_STREQ(ProductConstant(-1), L"oem -1");
    EXPECT_STREQ(ProductConstantA(PC_ADMIN_PORT), "oem 31");
    EXPECT_EQ(GetProductFeatures(), 0x1234u);
    EXPECT_EQ(Converted(L"APP_NAME"), L"OEM:APP_NAME");
    EXPECT_EQ(ConvertedA("APP_NAME"), "OEM:APP_NAME");
    ConvertDialogItems(FakeWindow());
    EXPECT_EQ(LastDialogSeenByLibrary(), FakeWindow());
    EXPECT_EQ(GetOemId(), 77);
    EXPECT_EQ(GetOemColor(3), 0x010203u);
}

TEST(OemChild, DISABLED_MissingFirstExport)
{
    // With the first export missing, loading returns -1 and keeps the module handle, yet every
    // query answers with the built-in values.
    EXPECT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), -1);
    EXPECT_NE(GetOemModule(), nullptr);
    ExpectBuiltInValues();
}

TEST(OemChild, DISABLED_MissingLaterExport)
{
    EXPECT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), -1);
    EXPECT_NE(GetOemModule(), nullptr);
    // The eight exports before the missing "OEMGetOEMID" answer ...
    EXPECT_EQ(GetOemLogoBitmap(), reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0xB17)));
    EXPECT_EQ(GetOemWizardTopBitmap(), reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0xB18)));
    EXPECT_STREQ(ProductConstantA(PC_ADMIN_PORT), "oem 31");
    EXPECT_STREQ(ProductConstant(PC_KEY_SERVER), L"oem 4");
    EXPECT_EQ(GetProductFeatures(), 0x1234u);
    EXPECT_EQ(ConvertedA("x"), "OEM:x");
    EXPECT_EQ(Converted(L"x"), L"OEM:x");
    ConvertDialogItems(FakeWindow());
    EXPECT_EQ(LastDialogSeenByLibrary(), FakeWindow());
    // ... and "OEMGetColor" after it stays unresolved, though the library has it.
    EXPECT_EQ(GetOemId(), 0);
    EXPECT_EQ(GetOemColor(3), 0x97F9E8u);
}

TEST(OemChild, DISABLED_NullTexts)
{
    // The library answers with null texts; the OEM layer hands back empty texts in their place,
    // not null.
    ASSERT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), 0);
    const wchar_t* wide = ProductConstant(PC_KEY_SERVER);
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(wide, L"");
    const char* narrow = ProductConstantA(PC_ADMIN_PORT);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "");
}

TEST(OemChild, DISABLED_LongConversions)
{
    ASSERT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), 0);
    // The eight units past the 200-unit size are filled with '#' to show that the conversion
    // writes nothing beyond the size it is given.
    wchar_t title[200 + 8];
    wmemset(title, L'#', 208);
    lstrcpynW(title, L"Orbenta Monitor", 200);
    // The library writes 1023 'x' units, yet the caller gets only 199 of them and a terminator,
    // and the '#' units after its 200 stay untouched.
    ConvertString(title, 200);
    EXPECT_EQ(std::wstring(title), std::wstring(199, L'x'));
    EXPECT_EQ(std::wstring(title + 200, 8), std::wstring(8, L'#'));
    // With a 1024-unit buffer, the whole 1023-unit result fits.
    EXPECT_EQ(Converted(L"short"), std::wstring(1023, L'x'));

    char narrow[16 + 8];
    memset(narrow, '#', sizeof(narrow));
    lstrcpynA(narrow, "short", 16);
    // The narrow conversion is cut the same way: a size of 16 keeps 15 bytes and a terminator.
    ConvertStringA(narrow, 16);
    EXPECT_EQ(std::string(narrow), std::string(15, 'x'));
    EXPECT_EQ(std::string(narrow + 16, 8), std::string(8, '#'));
}

TEST(OemChild, DISABLED_OnlyInCurrentFolder)
{
    // A library that lies only in the current folder is not picked up. Loading still returns 0,
    // and neither the OEM layer nor the process holds a module named wendoc2.dll.
    EXPECT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), 0);
    EXPECT_EQ(GetOemModule(), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"wendoc2.dll"), nullptr);
    ExpectBuiltInValues();
}

TEST(OemChild, DISABLED_PathCannotBeFormed)
{
    // A handle that names no module: its folder is unknown, so nothing is loaded, not even
    // the library that lies beside the program.
    EXPECT_EQ(LoadOemLibrary(reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x10)), 1), 0);
    EXPECT_EQ(GetOemModule(), nullptr);
    EXPECT_EQ(LibraryBesideProgram(), nullptr);
    ExpectBuiltInValues();
}

} // namespace
