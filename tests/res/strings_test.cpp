/*
 * Checks the string tables in all nine languages against what the monitor expects. kStrings lists
 * every id the program loads, with its English text. The tests read each entry in one exact
 * language through ExactString and compare it with the English text and with what
 * VSystemUtil::LoadStringInLanguage returns. They also check format directives, mnemonics, the
 * shared state texts and characters outside ASCII.
 */
#include "res/resource.h"
#include "settings/system.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/res/resource_reader.h"

// The string tables read back as the program reads them: every id the monitor loads, in
// each of the nine languages.

namespace {

// The English texts, exactly as the program shows them.
const struct
{
    UINT id;
    const wchar_t* english;
} kStrings[] = {
    {IDS_WINSOCK_INIT_FAILED, L"Error initializing windows sockets."},
    {IDS_PAGE_CONNECTION, L"Connection"},
    {IDS_CONNECTION_INFO, L"Please enter the network address and admin port of the computer, where the "
                          L"Velloran Orbenta is installed."},
    {IDS_SERVER_LABEL, L"Velloran Orbenta:"},
    {IDS_ADMIN_PORT_LABEL, L"Admin Port:"},
    {IDS_MENU_SETTINGS, L"&Settings..."},
    {IDS_MENU_QUIT, L"&Quit"},
    {IDS_COL_LICENSES, L"Licenses"},
    {IDS_VERSION_FORMAT, L"V%s on %s"},
    {IDS_COL_ACTIVE, L"Active"},
    {IDS_STATE_STOPPED, L"stopped"},
    {IDS_STATE_START_PENDING, L"start pending"},
    {IDS_STATE_STOP_PENDING, L"stop pending"},
    {IDS_STATE_RUNNING, L"running"},
    {IDS_STATE_CONTINUE_PENDING, L"continue pending"},
    {IDS_STATE_PAUSE_PENDING, L"stop pending"},
    {IDS_STATE_PAUSED, L"stopped"},
    {IDS_COL_SERVICE, L"Service"},
    {IDS_COL_AMOUNT, L"Amount"},
};

const LANGID kEnglish = 0x0409;

// Gives an empty text when the entry is missing, so a missing entry fails the comparison that
// follows.
std::wstring Exact(LANGID langId, UINT id)
{
    std::wstring text;
    ExactString(langId, id, text);
    return text;
}

TEST(StringTablesTest, EveryLanguageOfTheLanguageTableHoldsEveryId)
{
    VSystemUtil util;
    // Pointing the loader at the test program makes it read the tables linked into this
    // executable.
    util.m_hModule = GetModuleHandleW(nullptr);
    for (const LanguageCase& language : kLanguages) {
        SCOPED_TRACE(language.name);
        // The loader finds this table under the primary language it is asked for.
        bool listed = false;
        // LanguageTable ends at a row whose primaryLanguage is 0. A language counts as listed when
        // some row pairs its primary number with its LANGID.
        for (const LanguageTableRow* row = LanguageTable; row->primaryLanguage != 0; ++row) {
            listed = listed || (row->primaryLanguage == language.primary && row->langId == language.langId);
        }
        EXPECT_TRUE(listed);
        for (const auto& string : kStrings) {
            SCOPED_TRACE(string.id);
            std::wstring text;
            ASSERT_TRUE(ExactString(language.langId, string.id, text));
            EXPECT_FALSE(text.empty());
            // U+FFFD is the replacement character, which would show that the text was not decoded
            // properly.
            EXPECT_EQ(std::wstring::npos, text.find(L'\xFFFD'));
            // The loader, given only the primary language number, must return the same text as the
            // exact lookup.
            EXPECT_EQ(text, util.LoadStringInLanguage(language.primary, string.id));
        }
    }
}

TEST(StringTablesTest, EnglishTextsAndTheTablesThatHoldThem)
{
    for (const auto& string : kStrings) {
        SCOPED_TRACE(string.id);
        EXPECT_EQ(string.english, Exact(kEnglish, string.id));
        // Korean, Polish and Russian (0x0412, 0x0415, 0x0419) carry the English texts unchanged.
        for (LANGID langId : {0x0412, 0x0415, 0x0419}) {
            EXPECT_EQ(string.english, Exact(langId, string.id)) << "language " << langId;
        }
    }
}

TEST(StringTablesTest, TheServerLabelIsTheSameEverywhere)
{
    for (const LanguageCase& language : kLanguages) {
        EXPECT_EQ(L"Velloran Orbenta:", Exact(language.langId, IDS_SERVER_LABEL)) << language.name;
    }
}

// The version line is formatted with wsprintfW, whose %s takes a wide text.
TEST(StringTablesTest, TheVersionLineTakesTheVersionFirstAndTheHostSecond)
{
    for (const LanguageCase& language : kLanguages) {
        SCOPED_TRACE(language.name);
        const std::wstring format = Exact(language.langId, IDS_VERSION_FORMAT);
        std::size_t directives = 0;
        // Every % must be followed by s, so no other directive and no literal percent reaches
        // wsprintfW alongside the two wide arguments.
        for (std::size_t at = format.find(L'%'); at != std::wstring::npos; at = format.find(L'%', at + 1)) {
            ASSERT_LT(at + 1, format.size());
            EXPECT_EQ(L's', format[at + 1]);
            ++directives;
        }
        EXPECT_EQ(2u, directives);
        wchar_t line[255] = {};
        wsprintfW(line, format.c_str(), L"5.0.12", L"server1");
        const std::wstring text(line);
        // The version must open the line and the host must close it. "server1" has 7 characters,
        // so it must start at size - 7, for example at position 11 in "V5.0.12 on server1".
        EXPECT_EQ(0u, text.find(L"V5.0.12 ")) << text;
        EXPECT_EQ(text.size() - 7, text.find(L"server1")) << text;
    }
}

// Pause pending and paused read as stop pending and stopped, in every language.
TEST(StringTablesTest, PauseStatesReadAsStopStates)
{
    for (const LanguageCase& language : kLanguages) {
        SCOPED_TRACE(language.name);
        EXPECT_EQ(Exact(language.langId, IDS_STATE_STOP_PENDING),
                  Exact(language.langId, IDS_STATE_PAUSE_PENDING));
        EXPECT_EQ(Exact(language.langId, IDS_STATE_STOPPED), Exact(language.langId, IDS_STATE_PAUSED));
    }
}

TEST(StringTablesTest, MenuItemsCarryOneMnemonic)
{
    for (const LanguageCase& language : kLanguages) {
        for (UINT id : {IDS_MENU_SETTINGS, IDS_MENU_QUIT}) {
            const std::wstring text = Exact(language.langId, id);
            // The & must open the text and appear only once. find and rfind agree only for a
            // single occurrence or none, and the first check already rules out none.
            EXPECT_EQ(0u, text.find(L'&')) << language.name << " " << id;
            EXPECT_EQ(text.find(L'&'), text.rfind(L'&')) << language.name << " " << id;
        }
    }
}

// The tables are written in UTF-8; these texts show that windres read them as such.
TEST(StringTablesTest, AccentedLettersSurviveTheResourceCompiler)
{
    // Each case checks one text with characters outside ASCII, such as the non-breaking space
    // U+00A0 that French puts before a colon.
    const struct
    {
        LANGID langId;
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {0x0407, IDS_STATE_RUNNING, L"wird ausgef\u00fchrt"},
        {0x040A, IDS_PAGE_CONNECTION, L"Conexi\u00f3n"},
        {0x040C, IDS_STATE_STOPPED, L"arr\u00eat\u00e9"},
        {0x040C, IDS_ADMIN_PORT_LABEL, L"Port d'administration\u00a0:"},
        {0x0410, IDS_COL_AMOUNT, L"Quantit\u00e0"},
        {0x0413, IDS_CONNECTION_INFO,
         L"Voer het netwerkadres en de beheerpoort in van de computer waarop "
         L"Velloran Orbenta is ge\u00efnstalleerd."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, Exact(c.langId, c.id)) << c.langId << " " << c.id;
    }
}

} // namespace
