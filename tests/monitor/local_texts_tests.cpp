/*
 * Tests how the monitor application picks its text language from the machine-wide "Language" value
 * and loads its texts from the string tables. The fixture swaps in a platform whose user interface
 * language is French. It saves theApp.m_language and restores it, then the platform, in the
 * reverse order of SetUp. Each language case clears both registry views, writes one value, resets
 * the language to 0 and calls ChooseLanguage. It then checks the chosen language byte and a text
 * loaded in it. Further tests cover the fallback order of the tables, the shared result buffer of
 * LoadLocalString and ReadRegistryDword, which accepts only REG_DWORD values of exactly four
 * bytes.
 */
#include "monitor/app.h"

#include "res/resource.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/monitor/test_strings.h"
#include "tests/settings/product_keys.h"

namespace {

const BYTE kGerman = 7;
const BYTE kEnglish = 9;
const BYTE kSpanish = 10;
const BYTE kFrench = 12;

// The user's interface language is French, which Wine cannot be made to report.
class FrenchUserPlatform : public TestPlatform
{
public:
    // A stored language of 0 resolves to this, which is why those cases expect kFrench (12) and
    // "&Quitter".
    LANGID UserDefaultUiLanguage() override { return MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH); }
};

class LocalTextsTest : public ProductKeysTest
{
protected:
    void SetUp() override
    {
        ProductKeysTest::SetUp();
        // SetPlatform returns the platform it replaces, which TearDown puts back.
        m_previous = SetPlatform(&m_french);
        // The tests overwrite the global language, so it is kept here for TearDown.
        m_savedLanguage = theApp.m_language;
    }
    void TearDown() override
    {
        theApp.m_language = m_savedLanguage;
        SetPlatform(m_previous);
        ProductKeysTest::TearDown();
    }

    FrenchUserPlatform m_french;

private:
    VPlatform* m_previous = nullptr;
    BYTE m_savedLanguage = 0;
};

// Writes "Language" in the given view of the machine-wide server key.
void PutLanguage(REGSAM view, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    // On failure the ASSERT leaves only this helper, not the test. The view flag picks the 32-bit
    // or the 64-bit registry view.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"Language", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The product's keys in the 64-bit view, which the product never uses.
void DeleteFrom64BitView()
{
    // Deepest key first, because RegDeleteKeyExW removes only keys without subkeys; a failure for
    // an absent key is ignored.
    for (const wchar_t* path : {kServerKey, L"Software\\Velloran\\Orbenta3", L"Software\\Velloran"}) {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY, 0);
    }
}

TEST_F(LocalTextsTest, TheLanguageComesFromTheMachineWideValue)
{
    const DWORD english = 9;
    const DWORD zero = 0;
    // Only the low byte counts, and it is 0 here, so this behaves like a stored 0.
    const DWORD zeroLowByte = 0x100;
    // The low byte is 0x0A (10), the Spanish table; the 0x700 above it is dropped.
    const DWORD spanishWithHighBits = 0x70A;
    const wchar_t asText[] = L"9";
    const struct
    {
        const char* name;
        REGSAM view;
        DWORD type;
        const void* data;
        DWORD size;
        BYTE language;
        const wchar_t* quit;
    } cases[] = {
        {"no value", 0, REG_NONE, nullptr, 0, kGerman, L"&Beenden"},
        {"9", KEY_WOW64_32KEY, REG_DWORD, &english, sizeof(DWORD), kEnglish, L"&Quit"},
        {"0: the user's language", KEY_WOW64_32KEY, REG_DWORD, &zero, sizeof(DWORD), kFrench, L"&Quitter"},
        {"0x100: the user's language", KEY_WOW64_32KEY, REG_DWORD, &zeroLowByte, sizeof(DWORD), kFrench,
         L"&Quitter"},
        {"the low byte counts", KEY_WOW64_32KEY, REG_DWORD, &spanishWithHighBits, sizeof(DWORD), kSpanish,
         L"&Salir"},
        {"a text is no number", KEY_WOW64_32KEY, REG_SZ, asText, sizeof(asText), kGerman, L"&Beenden"},
        {"only in the 64-bit view", KEY_WOW64_64KEY, REG_DWORD, &english, sizeof(DWORD), kGerman,
         L"&Beenden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both views are cleared each round so a value from the previous case, such as the 64-bit
        // one, cannot leak into the next.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kServerKey);
        DeleteFrom64BitView();
        // The "no value" case writes nothing, so its view of 0 is never used.
        if (c.data) {
            PutLanguage(c.view, c.type, c.data, c.size);
        }
        // Reset so a pass reflects what ChooseLanguage set, not a leftover from the previous case.
        theApp.m_language = 0;
        theApp.ChooseLanguage();
        EXPECT_EQ(theApp.m_language, c.language);
        // The Quit text shows that the loaded tables follow the chosen language, not only the
        // byte.
        EXPECT_STREQ(theApp.LoadLocalString(IDS_MENU_QUIT), c.quit);
    }
    // The last case leaves its value in the 64-bit view, so it is removed here.
    DeleteFrom64BitView();
}

TEST_F(LocalTextsTest, TextsFallBackToEnglishThenGerman)
{
    theApp.m_language = kEnglish;
    EXPECT_STREQ(theApp.LoadLocalString(IDS_STATE_RUNNING), L"running");
    // Only the German table holds it.
    EXPECT_STREQ(theApp.LoadLocalString(kGermanOnlyString), L"Nur deutsch");
    // A text that is in no table comes back as an empty string, not null.
    EXPECT_STREQ(theApp.LoadLocalString(kMissingString), L"");

    // A language without tables of its own reads English.
    theApp.m_language = 17;
    EXPECT_STREQ(theApp.LoadLocalString(IDS_MENU_QUIT), L"&Quit");
    theApp.m_language = kGerman;
    EXPECT_STREQ(theApp.LoadLocalString(IDS_STATE_RUNNING), L"wird ausgef\u00fchrt");
}

TEST_F(LocalTextsTest, ProductPlaceholdersAreReplacedAndTheBufferIsShared)
{
    theApp.m_language = kEnglish;
    // The placeholder text comes back with the product name filled in.
    const wchar_t* first = theApp.LoadLocalString(kPlaceholderString);
    EXPECT_STREQ(first, L"Dienst von Velloran Orbenta");
    // Each call writes into the same buffer, so a caller must copy a text before loading the next
    // one.
    const wchar_t* second = theApp.LoadLocalString(IDS_MENU_QUIT);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, L"&Quit");
}

TEST_F(LocalTextsTest, ReadRegistryDwordTakesOnlyWholeDwords)
{
    const DWORD five = 5;
    const WORD shortNumber = 5;
    const BYTE bytes[4] = {5, 0, 0, 0};
    const wchar_t text[] = L"5";
    const struct
    {
        const char* name;
        HKEY root;
        DWORD type;
        const void* data;
        DWORD size;
        DWORD expected;
    } cases[] = {
        {"machine REG_DWORD", HKEY_LOCAL_MACHINE, REG_DWORD, &five, sizeof(five), 5},
        {"user REG_DWORD", HKEY_CURRENT_USER, REG_DWORD, &five, sizeof(five), 5},
        {"REG_SZ", HKEY_LOCAL_MACHINE, REG_SZ, text, sizeof(text), 77},
        {"REG_BINARY of four bytes", HKEY_LOCAL_MACHINE, REG_BINARY, bytes, sizeof(bytes), 77},
        {"REG_DWORD of two bytes", HKEY_LOCAL_MACHINE, REG_DWORD, &shortNumber, sizeof(shortNumber), 77},
        {"no value", HKEY_LOCAL_MACHINE, REG_NONE, nullptr, 0, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteKeyTree(c.root, kServerKey);
        if (c.data) {
            // The "no value" case instead writes another value, so the key exists and only
            // "Number" is missing.
            PutBytes(c.root, kServerKey, L"Number", c.data, c.size, c.type);
        } else {
            PutDword(c.root, kServerKey, L"Other", 1);
        }
        // 77 is the default returned for anything that is not a four-byte REG_DWORD. This holds
        // even for a REG_BINARY with the same four bytes.
        EXPECT_EQ(theApp.ReadRegistryDword(c.root, L"Number", 77), c.expected);
    }
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kServerKey);
    // With the whole key gone, the default comes back as well.
    EXPECT_EQ(theApp.ReadRegistryDword(HKEY_LOCAL_MACHINE, L"Number", 77), 77u);
}

} // namespace
