/*
 * Checks the OEM layer's built-in answers when no OEM library lies beside the test program. These
 * cover product constants by id, the narrow constants, colours, the replacement of placeholder
 * words in texts and dialog items, and the ReplaceAll helper. A global object reads a constant
 * before any test runs, so the built-in table must answer during static initialisation, before
 * LoadOemLibrary is called. The fixture loads once per suite and asserts that loading reports 0.
 */
#include "settings/oem.h"
#include "settings/placeholders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Like the global settings object: reads a product constant during static initialisation.
struct EarlyReader
{
    // This is initialised before main, and so before any fixture has called LoadOemLibrary.
    std::wstring multilineKey = ProductConstant(PC_KEY_MULTILINE);
};
EarlyReader g_early;

TEST(ProductConstantTest, ReadableDuringStaticInitialisation)
{
    EXPECT_EQ(g_early.multilineKey, L"Software\\Velloran\\Orbenta3\\Multiline");
}

// The test program's folder holds no OEM library, so the built-in values answer.
class BuiltInTest : public testing::Test
{
protected:
    // A missing library is not an error: loading returns 0 even though nothing is found.
    static void SetUpTestSuite() { ASSERT_EQ(LoadOemLibrary(GetModuleHandleW(nullptr), 1), 0); }
};

TEST_F(BuiltInTest, NoLibraryBesideTheProgram)
{
    EXPECT_EQ(GetOemModule(), nullptr);
    EXPECT_EQ(GetOemLogoBitmap(), nullptr);
    EXPECT_EQ(GetOemWizardTopBitmap(), nullptr);
    EXPECT_EQ(GetProductFeatures(), 0xEFFFu);
    EXPECT_EQ(GetOemId(), 0);
}

TEST_F(BuiltInTest, ProductConstants)
{
    const struct
    {
        int id;
        const wchar_t* text;
    } cases[] = {
        {0, L""},
        {PC_CLIENT_NAME, L"Sarnello"},
        {PC_SERVER_NAME, L"Velloran Orbenta"},
        {PC_KEY_SERVER, L"Software\\Velloran\\Orbenta3\\Server"},
        {PC_KEY_ADMIN, L"Software\\Velloran\\Orbenta3\\Admin"},
        {PC_KEY_CLIENT, L"Software\\Velloran\\Orbenta3\\Client"},
        {PC_KEY_CTIMAIN, L"Software\\Velloran\\Orbenta3\\CtiMain"},
        {PC_KEY_INSTALL, L"Software\\Velloran\\Orbenta3\\Install"},
        {PC_KEY_MULTILINE, L"Software\\Velloran\\Orbenta3\\Multiline"},
        {PC_KEY_DIRECTORY_ADMIN, L"Software\\Velloran\\Ferrolith2\\Admin"},
        {20, L""},
        {27, L""},
        {PC_SERVICE_NAME, L"halvex"},
        {PC_SERVER_MUTEX, L"GundraMutex"},
        {PC_SERVER_RUN_MUTEX, L"GundraRunMutex"},
        {PC_ADMIN_PORT, L"7221"},
        {PC_SERVER_WINDOW, L"Velloran Orbenta Hidden Main"},
        {PC_SERVER_EXE, L"halvex.exe"},
        {PC_OTHER_PORT, L"7230"},
        {PC_CLIENT_NAME_VERSION, L"Sarnello3"},
        {38, L""},
        {39, L""},
        {-1, L""},
        {0x7FFFFFFF, L""},
    };
    // Ids with no built-in text, whether below, between or above the named ones (0, 20, 27, 38,
    // -1, 0x7FFFFFFF), give an empty text, never null.
    for (const auto& c : cases) {
        const wchar_t* text = ProductConstant(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
    // Only the pairing is checked here: each second id gives the same text as its first.
    EXPECT_STREQ(ProductConstant(PC_WEB_ADDRESS), ProductConstant(PC_WEB_ADDRESS_2));
    EXPECT_STREQ(ProductConstant(PC_CONTACT_EMAIL), ProductConstant(PC_CONTACT_EMAIL_2));
}

TEST_F(BuiltInTest, NarrowProductConstants)
{
    const char* port = ProductConstantA(PC_ADMIN_PORT);
    EXPECT_STREQ(port, "7221");
    // A second call returns the same address as the first.
    EXPECT_EQ(ProductConstantA(PC_ADMIN_PORT), port);
    EXPECT_STREQ(ProductConstantA(PC_KEY_SERVER), "Software\\Velloran\\Orbenta3\\Server");
    EXPECT_STREQ(ProductConstantA(PC_SERVER_MUTEX), "GundraMutex");
    EXPECT_STREQ(ProductConstantA(0), "");
    EXPECT_STREQ(ProductConstantA(39), "");
    EXPECT_STREQ(ProductConstantA(-1), "");
}

TEST_F(BuiltInTest, Colors)
{
    const struct
    {
        int index;
        COLORREF color;
    } cases[] = {{0, 0},        {1, 0x42008C}, {2, 0x42008C}, {3, 0x97F9E8}, {4, 0},
                 {5, 0xC0C0C0}, {6, 0},        {7, 0},        {8, 0},        {-1, 0}};
    // Only indexes 1, 2, 3 and 5 have colours; every other index, -1 included, gives 0.
    for (const auto& c : cases) {
        EXPECT_EQ(GetOemColor(c.index), c.color) << c.index;
    }
}

TEST_F(BuiltInTest, ConvertString)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* converted;
    } cases[] = {
        {L"APP_NAME", L"Sarnello"},
        {L"PN_SERVER is running", L"Velloran Orbenta is running"},
        {L"APP_NAMEAPP_NAME", L"SarnelloSarnello"},
        {L"About PRODUCT_NAME", L"About Sarnello"},
        {L"app_name", L"app_name"},
        {L"Orbenta Monitor", L"Orbenta Monitor"},
        {L"", L""},
    };
    // Placeholders are matched case-sensitively, so "app_name" stays as it is. Placeholders that
    // touch each other are both replaced, and a text with no placeholder is left unchanged.
    for (const auto& c : cases) {
        wchar_t buffer[1024];
        lstrcpynW(buffer, c.text, 1024);
        ConvertString(buffer, 1024);
        EXPECT_STREQ(buffer, c.converted);
    }
}

TEST_F(BuiltInTest, ConvertStringStaysInsideTheBuffer)
{
    wchar_t buffer[20];
    wmemset(buffer, L'#', 20);
    lstrcpynW(buffer, L"PN_SERVER", 10);
    // A size of 10 keeps the first 9 units of the converted text and a terminator, and the '#'
    // units after the size stay untouched.
    ConvertString(buffer, 10);
    EXPECT_STREQ(buffer, L"Velloran ");
    EXPECT_EQ(std::wstring(buffer + 10, 10), std::wstring(10, L'#'));

    // However large the buffer, a result holds at most 1023 characters.
    std::wstring big(2000, L'\0');
    // 1010 'a' units plus the whole replacement would exceed 1023 units, so the result keeps only
    // the first 13 units of the replacement: 1010 + 13 = 1023.
    const std::wstring text = std::wstring(1010, L'a') + L"PN_SERVER";
    lstrcpynW(&big[0], text.c_str(), 2000);
    ConvertString(&big[0], 2000);
    EXPECT_EQ(std::wstring(big.c_str()), std::wstring(1010, L'a') + L"Velloran Orbe");
}

TEST(ReplaceAllTest, Table)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* word;
        const wchar_t* value;
        const wchar_t* result;
        int returned;
    } cases[] = {
        {L"aXbXc", L"X", L"XX", L"aXXbXXc", 1}, {L"abc", L"X", L"Y", L"abc", 0},
        {L"XXX", L"XX", L"-", L"-X", 1},        {L"x", L"x", L"", L"", 1},
        {L"aXb", L"x", L"Y", L"aXb", 0},
    };
    for (const auto& c : cases) {
        wchar_t buffer[64];
        lstrcpynW(buffer, c.text, 64);
        // ReplaceAll returns 1 when it replaced anything and 0 otherwise, whatever the number of
        // matches. It is case-sensitive and resumes after each match, so "XXX" with "XX" gives
        // "-X", and inserted text is never searched again.
        EXPECT_EQ(ReplaceAll(buffer, 64, c.word, c.value), c.returned);
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST_F(BuiltInTest, ConvertNarrowString)
{
    char buffer[64] = "APP_NAME on PN_SERVER";
    ConvertStringA(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Sarnello on Velloran Orbenta");

    char small[16];
    memset(small, '#', sizeof(small));
    lstrcpynA(small, "PN_SERVER", 10);
    // As in the wide form, a size of 10 keeps 9 bytes and a terminator.
    ConvertStringA(small, 10);
    EXPECT_STREQ(small, "Velloran ");
    EXPECT_EQ(std::string(small + 10, 6), std::string(6, '#'));
}

std::wstring WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

TEST_F(BuiltInTest, DialogTextsOfStaticsAndButtonsOnly)
{
    // The top window's own text is converted too. Among its children, the Static and Button ones
    // are converted, while the Edit child keeps its placeholder.
    HWND dialog = CreateWindowExW(0, L"STATIC", L"PN_SERVER settings", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(dialog, nullptr);
    const wchar_t* classes[] = {L"Static", L"Button", L"Edit"};
    HWND children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = CreateWindowExW(0, classes[i], L"APP_NAME here", WS_CHILD, 0, 0, 100, 20, dialog,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(children[i], nullptr);
    }
    ConvertDialogItems(dialog);
    EXPECT_EQ(WindowText(dialog), L"Velloran Orbenta settings");
    EXPECT_EQ(WindowText(children[0]), L"Sarnello here");
    EXPECT_EQ(WindowText(children[1]), L"Sarnello here");
    EXPECT_EQ(WindowText(children[2]), L"APP_NAME here");
    DestroyWindow(dialog);
}

} // namespace
