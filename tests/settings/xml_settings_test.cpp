// The XML settings document against real files with wide names: what a save writes, what a
// load reads back, and what a failed load or save leaves behind.
#include "settings/file_replace.h"
#include "settings/xml_child_values.h"
#include "settings/xml_probe.h"
#include "settings/xml_settings.h"

#include "tests/support/program_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Allocations of at least this many bytes fail while it is not 0: how a test runs out of
// memory while a file is read.
std::atomic<std::size_t> g_failingSize{0};

} // namespace

void* operator new(std::size_t size)
{
    const std::size_t failing = g_failingSize.load();
    if (failing != 0 && size >= failing) {
        throw std::bad_alloc();
    }
    if (void* block = HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    HeapFree(GetProcessHeap(), 0, block);
}

void operator delete(void* block, std::size_t) noexcept
{
    HeapFree(GetProcessHeap(), 0, block);
}

namespace {

// While it lives, allocations of a MiB or more fail.
class OutOfMemory
{
public:
    OutOfMemory() { g_failingSize = 1 << 20; }
    ~OutOfMemory() { g_failingSize = 0; }
    OutOfMemory(const OutOfMemory&) = delete;
    OutOfMemory& operator=(const OutOfMemory&) = delete;
};

const char kDeclarationLine[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        return "(missing)";
    }
    char chunk[4096];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.append(chunk, read);
    }
    std::fclose(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

// A file's lines as a save writes them: text mode makes each line end CR LF.
std::string Lines(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::vector<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Opens path as another program does that shares it with nobody; INVALID_HANDLE_VALUE when
// it cannot.
HANDLE HoldWithoutSharing(const std::wstring& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

const wchar_t kFileName[] = L"Einstellungen \u0436\u4EAC\U0001F600.xml";

// Each test has a folder of its own whose name, like the file's, holds characters outside
// every ANSI code page (Cyrillic, CJK and one beyond the BMP).
class XmlFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::wstring test;
        for (const char* c = testing::UnitTest::GetInstance()->current_test_info()->name(); *c; ++c) {
            test += *c == '/' ? L' ' : static_cast<wchar_t>(*c);
        }
        m_folder = FreshFolder(L"xml \u0416\u6771 " + test);
        m_file = m_folder + kFileName;
    }

    std::wstring m_folder;
    std::wstring m_file;
};

struct FileCase
{
    const char* name;
    int docType;
    std::string before; // the file's bytes before, if any
    std::function<void(CXmlSettings&, const std::wstring&)> steps;
    std::string after; // the file's lines after the save
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SavedFileTest : public XmlFileTest, public testing::WithParamInterface<FileCase>
{
};

TEST_P(SavedFileTest, HoldsWhatTheDocumentHeld)
{
    if (!GetParam().before.empty()) {
        WriteBytes(m_file, GetParam().before);
    }
    CXmlSettings doc(GetParam().docType);
    GetParam().steps(doc, m_file);
    ASSERT_TRUE(doc.Save(m_file));
    EXPECT_EQ(ReadBytes(m_file), Lines(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavedFileTest,
    testing::Values(
        FileCase{"NewDocumentIsTheDeclarationAlone", XmlDocUsers, "",
                 [](CXmlSettings&, const std::wstring&) {}, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"},
        FileCase{"ValueCountMakesTheEmptySection", XmlDocUsers, "",
                 [](CXmlSettings& doc, const std::wstring&) { EXPECT_EQ(doc.GetValueCount(L"Bob"), 0); },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<USERS />\n"},
        FileCase{"ValueCountWithEmptyKeyMakesNothing", XmlDocUsers, "",
                 [](CXmlSettings& doc, const std::wstring&) { EXPECT_EQ(doc.GetValueCount(L""), 0); },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"},
        FileCase{
            "KeysDifferingInAsciiCaseAreOneItem", XmlDocUsers, "",
            [](CXmlSettings& doc, const std::wstring&) {
                TiXmlElement* bob = doc.GetItem(L"Bob", true);
                EXPECT_EQ(doc.GetItem(L"BOB", false), bob);
            },
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<USERS>\n    <USER name=\"Bob\" />\n</USERS>\n"},
        FileCase{"KeylessTypeHasNoItemElement", XmlDocSettings, "",
                 [](CXmlSettings& doc, const std::wstring&) {
                     EXPECT_EQ(doc.GetItem(L"Proxy", true), nullptr);
                     EXPECT_FALSE(doc.RemoveItem(L"Proxy"));
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"},
        FileCase{"DeleteEntryInTheFirstElement", XmlDocSettings,
                 "<Config><Proxy>a</Proxy><Mail>b</Mail><Proxy>c</Proxy></Config>",
                 [](CXmlSettings& doc, const std::wstring& file) {
                     ASSERT_TRUE(doc.Load(file));
                     EXPECT_TRUE(doc.DeleteEntry(L"Proxy"));
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Config>\n    <Mail>b</Mail>\n"
                 "    <Proxy>c</Proxy>\n</Config>\n"},
        FileCase{
            "ItemsOfAnotherTypeGoAfterTheFirstElement", XmlDocUsers,
            "<GROUPS><GROUP name=\"staff\" /></GROUPS>",
            [](CXmlSettings& doc, const std::wstring& file) {
                ASSERT_TRUE(doc.Load(file));
                EXPECT_TRUE(doc.SetValue(L"Bob", L"Group", L"staff", false));
                // DeleteEntry works on GROUPS, where no USER item is.
                EXPECT_TRUE(doc.DeleteEntry(L"Bob"));
            },
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GROUPS>\n    <GROUP name=\"staff\" />\n</GROUPS>\n"
            "<USERS>\n    <USER name=\"Bob\">\n        <Group>staff</Group>\n    </USER>\n</USERS>\n"},
        FileCase{"SavingTwiceWritesOneDeclaration", XmlDocSettings, "",
                 [](CXmlSettings& doc, const std::wstring& file) {
                     ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", 8080, true));
                     ASSERT_TRUE(doc.Save(file));
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SETTINGS>\n    <Proxy>\n"
                 "        <Port>8080</Port>\n    </Proxy>\n</SETTINGS>\n"},
        FileCase{"LoadedDeclarationIsWrittenBackAsUtf8Version1", XmlDocSettings,
                 "<?xml version=\"1.1\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n<SETTINGS/>",
                 [](CXmlSettings& doc, const std::wstring& file) { ASSERT_TRUE(doc.Load(file)); },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SETTINGS />\n"},
        FileCase{"CustomKeylessType", 0, "",
                 [](CXmlSettings& doc, const std::wstring&) {
                     doc.SetCustomType(L"PHONEBOOK", L"", L"id");
                     EXPECT_EQ(doc.GetItem(L"Anna", true), nullptr);
                     ASSERT_TRUE(doc.SetValue(L"Anna", L"Phone", L"123", true));
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<PHONEBOOK>\n    <Anna>\n"
                 "        <Phone>123</Phone>\n    </Anna>\n</PHONEBOOK>\n"},
        FileCase{"ByteOrderMarkIsKept", XmlDocSettings, "\xEF\xBB\xBF<SETTINGS/>",
                 [](CXmlSettings& doc, const std::wstring& file) { ASSERT_TRUE(doc.Load(file)); },
                 "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SETTINGS />\n"},
        FileCase{"ShorterDocumentLeavesNothingOfTheOldFile", XmlDocSettings,
                 std::string(kDeclarationLine) + "<SETTINGS>" + std::string(5000, ' ') + "<a/></SETTINGS>",
                 [](CXmlSettings& doc, const std::wstring& file) {
                     ASSERT_TRUE(doc.Load(file));
                     doc.Clear();
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(XmlFileTest, EveryValueKindAndCollectionComesBackFromTheFile)
{
    const std::list<std::wstring> texts{L"eins", L"\u0437\u0432\u0430", L"\u4E09 \U0001F600"};
    const std::map<std::wstring, std::wstring> map{{L"b", L"2"}, {L"A", L"\u00E4"}, {L"\u0416", L"x"}};
    const std::list<int> integers{INT_MIN, 0, INT_MAX};
    {
        CXmlSettings doc(XmlDocUsers);
        ASSERT_TRUE(doc.SetValue(L"\u00D6sterreich", L"Text", L"Gr\u00FC\u00DFe & <Tags> \"quoted\"", true));
        ASSERT_TRUE(doc.SetValue(L"\u00D6sterreich", L"Int", -123456, true));
        ASSERT_TRUE(doc.SetValue(L"\u00D6sterreich", L"Byte", static_cast<unsigned char>(255), true));
        ASSERT_TRUE(doc.SetValue(L"\u00D6sterreich", L"Double", 3.25, true));
        ASSERT_TRUE(doc.SetValue(L"\u00D6sterreich", L"Flag", 1, true));
        TiXmlElement* item = doc.GetItem(L"Child values", true);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(AddChildString(item, L"Text", L"\u6771\u4EAC"));
        ASSERT_TRUE(AddChildStringA(item, L"Narrow", "bytes"));
        ASSERT_TRUE(AddChildInt(item, L"Int", INT_MIN));
        ASSERT_TRUE(AddChildLong(item, L"Long", 77));
        ASSERT_TRUE(AddChildInt64(item, L"Int64", LLONG_MIN));
        ASSERT_TRUE(AddChildDouble(item, L"Double", -0.5));
        ASSERT_TRUE(AddChildBool(item, L"Bool", true));
        ASSERT_TRUE(AddChildStringList(item, L"List", texts));
        ASSERT_TRUE(AddChildStringMap(item, L"Map", map));
        ASSERT_TRUE(AddChildIntList(item, L"Ints", integers));
        ASSERT_TRUE(doc.Save(m_file));
    }
    // Only the file itself is in the folder, under its wide name.
    EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{kFileName});

    CXmlSettings doc(XmlDocUsers, m_file);
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    EXPECT_EQ(doc.GetValue(L"\u00D6STERREICH", L"Text"), L"Gr\u00FC\u00DFe & <Tags> \"quoted\"");
    EXPECT_EQ(doc.GetInt(L"\u00D6sterreich", L"Int"), -123456);
    EXPECT_EQ(doc.GetInt(L"\u00D6sterreich", L"Byte"), 255);
    EXPECT_EQ(doc.GetDouble(L"\u00D6sterreich", L"Double"), 3.25);
    EXPECT_TRUE(doc.GetBool(L"\u00D6sterreich", L"Flag"));
    const TiXmlElement* item = doc.GetItem(L"child VALUES", false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(GetChildString(item, L"Text", L""), L"\u6771\u4EAC");
    std::string narrow;
    GetChildStringA(item, L"Narrow", narrow);
    EXPECT_EQ(narrow, "bytes");
    EXPECT_EQ(GetChildInt(item, L"Int", 0), INT_MIN);
    long number = 0;
    GetChildLong(item, L"Long", number);
    EXPECT_EQ(number, 77);
    long long wide = 0;
    GetChildInt64(item, L"Int64", wide);
    EXPECT_EQ(wide, LLONG_MIN);
    double real = 0;
    GetChildDouble(item, L"Double", real);
    EXPECT_EQ(real, -0.5);
    bool flag = false;
    GetChildBool(item, L"Bool", flag);
    EXPECT_TRUE(flag);
    std::list<std::wstring> readTexts;
    GetChildStringList(item, L"List", readTexts);
    EXPECT_EQ(readTexts, texts);
    std::map<std::wstring, std::wstring> readMap;
    GetChildStringMap(item, L"Map", readMap);
    EXPECT_EQ(readMap, map);
    std::list<int> readIntegers;
    GetChildIntList(item, L"Ints", readIntegers);
    EXPECT_EQ(readIntegers, integers);
}

TEST_F(XmlFileTest, SaveAndLoadWithoutANameUseTheLastName)
{
    CXmlSettings doc;
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
    ASSERT_TRUE(doc.Save(m_file));
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"9090", true));
    ASSERT_TRUE(doc.Save());
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"1", true));
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ(doc.GetValue(L"Proxy", L"Port"), L"9090");

    CXmlSettings other;
    ASSERT_TRUE(other.Load(m_file));
    ASSERT_TRUE(other.Save());
    EXPECT_EQ(ReadBytes(m_file),
              Lines("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SETTINGS>\n    <Proxy>\n"
                    "        <Port>9090</Port>\n    </Proxy>\n</SETTINGS>\n"));
}

TEST_F(XmlFileTest, LoadOfAMissingFileKeepsTheContent)
{
    CXmlSettings doc;
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
    EXPECT_FALSE(doc.Load(m_folder + L"missing \u0416.xml"));
    EXPECT_TRUE(doc.Error());
    EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    EXPECT_EQ(doc.GetValue(L"Proxy", L"Port"), L"8080");
}

TEST_F(XmlFileTest, LoadWithoutAnyNameFails)
{
    CXmlSettings doc;
    EXPECT_FALSE(doc.Load());
    EXPECT_TRUE(doc.Error());
    EXPECT_FALSE(doc.Save());
}

TEST_F(XmlFileTest, ConstructorsLoadAndShowAFailureOnlyInTheErrorState)
{
    WriteBytes(m_file, "<USERS><USER name=\"Bob\"><Mode>on</Mode></USER></USERS>");
    CXmlSettings users(XmlDocUsers, m_file);
    EXPECT_FALSE(users.Error());
    EXPECT_EQ(users.GetDocType(), XmlDocUsers);
    EXPECT_EQ(users.GetValue(L"bob", L"Mode"), L"on");

    CXmlSettings settings(m_file);
    EXPECT_FALSE(settings.Error());
    EXPECT_EQ(settings.GetDocType(), XmlDocSettings);

    CXmlSettings missing(m_folder + L"missing.xml");
    EXPECT_TRUE(missing.Error());
    EXPECT_EQ(missing.FirstChild(), nullptr);
}

TEST_F(XmlFileTest, LoadRefusesAFileTheProbeFindsUnsafe)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    WriteBytes(m_file, deep);
    CXmlSettings doc;
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
    EXPECT_FALSE(doc.Load(m_file));
    EXPECT_TRUE(doc.Error());
    EXPECT_EQ(doc.FirstChild(), nullptr);

    WriteBytes(m_file, "\xEF\xBB\xBF<a b=\"\xF0");
    EXPECT_FALSE(doc.Load(m_file));
    EXPECT_TRUE(doc.Error());
}

TEST_F(XmlFileTest, LoadReportsTheParsersErrors)
{
    WriteBytes(m_file, "");
    CXmlSettings doc;
    EXPECT_FALSE(doc.Load(m_file));
    EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    WriteBytes(m_file, "<a><b></a>");
    EXPECT_FALSE(doc.Load(m_file));
    EXPECT_TRUE(doc.Error());
}

// A file whose load failed holds more than the document does: no save writes over it, or any
// other file, until the document is cleared or loads a file whole.
struct FailedLoadCase
{
    const char* name;
    std::string bytes;
    // Another program holds the file without sharing while it is loaded.
    bool held;
};

void PrintTo(const FailedLoadCase& c, std::ostream* out)
{
    *out << c.name;
}

const char kBobAndEve[] = "<USERS><USER name=\"Bob\"><Port>1</Port></USER>"
                          "<USER name=\"Eve\"><Port>5</Port></USER></USERS>";

class FailedLoadTest : public XmlFileTest, public testing::WithParamInterface<FailedLoadCase>
{
protected:
    void SetUp() override
    {
        XmlFileTest::SetUp();
        WriteBytes(m_file, GetParam().bytes);
        const HANDLE held = GetParam().held ? HoldWithoutSharing(m_file) : INVALID_HANDLE_VALUE;
        EXPECT_FALSE(m_doc.Load(m_file));
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        m_loadError = m_doc.ErrorId();
        EXPECT_NE(m_loadError, 0);
        ASSERT_TRUE(m_doc.SetValue(L"Bob", L"Port", L"2", true));
    }

    void ExpectRefused(const std::wstring& file)
    {
        m_doc.ClearError();
        EXPECT_FALSE(m_doc.Save(file));
        EXPECT_EQ(m_doc.ErrorId(), m_loadError);
        EXPECT_EQ(ReadBytes(m_file), GetParam().bytes);
    }

    CXmlSettings m_doc{XmlDocUsers};
    int m_loadError = 0;
};

TEST_P(FailedLoadTest, SaveIsRefusedUntilClear)
{
    ExpectRefused(m_file);
    ExpectRefused(m_folder + L"elsewhere.xml");
    EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{kFileName});
    m_doc.Clear();
    ASSERT_TRUE(m_doc.SetValue(L"Bob", L"Port", L"3", true));
    ASSERT_TRUE(m_doc.Save(m_file));
    EXPECT_EQ(CXmlSettings(XmlDocUsers, m_file).GetValue(L"Bob", L"Port"), L"3");
}

TEST_P(FailedLoadTest, SaveIsRefusedUntilALoadSucceeds)
{
    ExpectRefused(m_file);
    // A file that does not exist changes nothing.
    EXPECT_FALSE(m_doc.Load(m_folder + L"missing.xml"));
    ExpectRefused(m_folder + L"missing.xml");
    const std::wstring good = m_folder + L"good.xml";
    WriteBytes(good, "<USERS><USER name=\"Bob\"><Port>1</Port></USER></USERS>");
    ASSERT_TRUE(m_doc.Load(good));
    ASSERT_TRUE(m_doc.SetValue(L"Bob", L"Port", L"4", true));
    ASSERT_TRUE(m_doc.Save());
    EXPECT_EQ(CXmlSettings(XmlDocUsers, good).GetValue(L"Bob", L"Port"), L"4");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedLoadTest,
    testing::Values(
        // The parser keeps the first user, up to its error; the second is only in the file.
        FailedLoadCase{"Typo",
                       std::string("<USERS><USER name=\"Bob\"><Port>1</Prot></USER>"
                                   "<USER name=\"Eve\"><Port>5</Port></USER></USERS>"),
                       false},
        FailedLoadCase{"NestedTooDeep",
                       [] {
                           std::string text = "<USERS><USER name=\"Eve\"/>";
                           for (int i = 0; i < kMaxXmlDepth; ++i) {
                               text += "<a>";
                           }
                           return text + "</USERS>";
                       }(),
                       false},
        FailedLoadCase{"HeldWithoutSharing", std::string(kDeclarationLine) + kBobAndEve, true},
        // TinyXML stops without an error where it meets text outside every element, and at
        // a NUL; the users after that point are only in the file.
        FailedLoadCase{"DoctypeWithAnInternalSubset",
                       std::string("<?xml version=\"1.0\"?>\r\n<!DOCTYPE USERS [ <!ENTITY co \"x\"> ]>\r\n") +
                           kBobAndEve,
                       false},
        FailedLoadCase{"TextBeforeTheRoot", std::string("<?xml version=\"1.0\"?>\r\nx\r\n") + kBobAndEve,
                       false},
        FailedLoadCase{"TextBetweenSections",
                       std::string("<GROUPS><GROUP name=\"Staff\"/></GROUPS>\r\nnotes\r\n") + kBobAndEve,
                       false},
        FailedLoadCase{"NulBetweenSections",
                       std::string("<GROUPS><GROUP name=\"Staff\"/></GROUPS>\r\n") + '\0' + kBobAndEve,
                       false}),
    [](const testing::TestParamInfo<FailedLoadCase>& info) { return std::string(info.param.name); });

// A file that another program holds while it is loaded leaves the document as it was, and
// that content is not the file's to take.
TEST_F(XmlFileTest, FileHeldWhileLoadedKeepsTheContentAndIsNotSavedOver)
{
    const std::wstring first = m_folder + L"first.xml";
    WriteBytes(first, "<USERS><USER name=\"Ann\"><Port>7</Port></USER></USERS>");
    const std::string second = std::string(kDeclarationLine) + kBobAndEve;
    WriteBytes(m_file, second);
    CXmlSettings doc(XmlDocUsers, first);
    ASSERT_FALSE(doc.Error());

    const HANDLE held = HoldWithoutSharing(m_file);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(doc.Load(m_file));
    CloseHandle(held);
    EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    EXPECT_EQ(doc.GetValue(L"Ann", L"Port"), L"7");

    ASSERT_TRUE(doc.SetValue(L"Bob", L"Mail", L"bob@example.com", true));
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(ReadBytes(m_file), second);
}

// A file with nothing in it is TinyXML's empty document, but there is nothing in it to
// lose: a document built after such a load saves there.
TEST_F(XmlFileTest, FileWithNothingInItIsSavedOver)
{
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"0 bytes", ""},
        {"CR LF", "\r\n"},
        {"blanks", "    "},
        {"byte-order mark alone", "\xEF\xBB\xBF"},
        {"NUL bytes alone", std::string(3, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_file, c.bytes);
        CXmlSettings doc(XmlDocUsers);
        EXPECT_FALSE(doc.Load(m_file));
        EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
        ASSERT_TRUE(doc.SetValue(L"Bob", L"Port", L"2", true));
        EXPECT_TRUE(doc.Save());
        EXPECT_EQ(CXmlSettings(XmlDocUsers, m_file).GetValue(L"Bob", L"Port"), L"2");
    }
}

// White space and NUL bytes after the last element hold nothing: the file loads whole.
TEST_F(XmlFileTest, FileEndingInNulBytesLoadsAndSaves)
{
    WriteBytes(m_file, kBobAndEve + std::string("\r\n\0\0 \0", 6));
    CXmlSettings doc(XmlDocUsers);
    ASSERT_TRUE(doc.Load(m_file)) << doc.ErrorDesc();
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Port", L"2", true));
    ASSERT_TRUE(doc.Save());
    CXmlSettings loaded(XmlDocUsers, m_file);
    EXPECT_EQ(loaded.GetValue(L"Bob", L"Port"), L"2");
    EXPECT_EQ(loaded.GetValue(L"Eve", L"Port"), L"5");
}

// A document that never loaded saves to a file that does not exist yet.
TEST_F(XmlFileTest, LoadOfAFileThatDoesNotExistYetLetsTheDocumentMakeIt)
{
    CXmlSettings doc(XmlDocUsers);
    EXPECT_FALSE(doc.Load(m_file));
    ASSERT_TRUE(doc.SetValue(L"Bob", L"Port", L"2", true));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(CXmlSettings(XmlDocUsers, m_file).GetValue(L"Bob", L"Port"), L"2");
}

// The previous file, byte for byte, and no file left beside it.
class FailedSaveTest : public XmlFileTest
{
protected:
    void SetUp() override
    {
        XmlFileTest::SetUp();
        m_old = std::string(kDeclarationLine) + "<SETTINGS>\r\n    <Old>value</Old>\r\n</SETTINGS>\r\n";
        WriteBytes(m_file, m_old);
        ASSERT_TRUE(m_doc.SetValue(L"New", L"v", std::wstring(100000, L'x'), true));
    }

    void ExpectOldFileAlone()
    {
        EXPECT_EQ(ReadBytes(m_file), m_old);
        EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{kFileName});
    }

    std::string m_old;
    CXmlSettings m_doc;
};

TEST_F(FailedSaveTest, FileOpenWithoutSharingIsKept)
{
    const HANDLE held = HoldWithoutSharing(m_file);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(m_doc.Save(m_file));
    CloseHandle(held);
    ExpectOldFileAlone();
    // Once it is free, the same document saves.
    EXPECT_TRUE(m_doc.Save());
    CXmlSettings loaded(m_file);
    EXPECT_EQ(loaded.GetValue(L"New", L"v").size(), 100000u);
}

TEST_F(FailedSaveTest, FileOpenForReadingAndWritingWithoutDeleteIsKept)
{
    const HANDLE held = CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(m_doc.Save(m_file));
    CloseHandle(held);
    ExpectOldFileAlone();
}

TEST_F(FailedSaveTest, WriteThatFailsHalfwayLeavesTheOldFile)
{
    EXPECT_FALSE(WriteFileReplacing(m_file, [](std::FILE* file) {
        std::fputs("<SETTINGS>", file);
        return false;
    }));
    ExpectOldFileAlone();
}

// A step that throws (out of memory, say) reaches the caller; the new file is closed and
// removed, so its name can be taken again.
TEST_F(FailedSaveTest, StepThatThrowsLeavesTheOldFileAndClosesTheNewOne)
{
    const struct
    {
        const char* name;
        bool writeThrows;
    } cases[] = {{"write", true}, {"accept", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring beside;
        const auto write = [&](std::FILE* file) {
            std::fputs("<SETTINGS>", file);
            for (const std::wstring& name : FolderNames(m_folder)) {
                if (m_folder + name != m_file) {
                    beside = m_folder + name;
                }
            }
            if (c.writeThrows) {
                throw std::bad_alloc();
            }
            return true;
        };
        const auto accept = [](const std::wstring&) -> bool { throw std::bad_alloc(); };
        EXPECT_THROW(WriteFileReplacing(m_file, write, accept), std::bad_alloc);
        ExpectOldFileAlone();
        ASSERT_FALSE(beside.empty());
        const HANDLE again = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
        DeleteFileW(beside.c_str());
    }
}

// Out of memory while a file is read, after a save has written it or for a load: the
// exception reaches the caller, and the file is closed, so that the new one can be removed
// and the loaded one replaced.
TEST_F(FailedSaveTest, RunningOutOfMemoryWhileReadingAFileClosesIt)
{
    // Two MiB in texts that each need little memory to write.
    CXmlSettings big;
    ASSERT_TRUE(big.SetValue(L"Big", L"v", L"x", true));
    TiXmlElement* item = big.FirstChildElement()->FirstChildElement();
    for (int i = 0; i < 2048; ++i) {
        ASSERT_TRUE(AddChildString(item, L"v", std::wstring(1024, L'x')));
    }

    {
        OutOfMemory failing;
        EXPECT_THROW(big.Save(m_file), std::bad_alloc);
    }
    ExpectOldFileAlone();

    const std::wstring loaded = m_folder + L"loaded.xml";
    ASSERT_TRUE(big.Save(loaded));
    {
        OutOfMemory failing;
        EXPECT_THROW(m_doc.Load(loaded), std::bad_alloc);
    }
    EXPECT_TRUE(DeleteFileW(loaded.c_str())) << GetLastError();
}

TEST_F(FailedSaveTest, FolderThatIsMissingFails)
{
    EXPECT_FALSE(m_doc.Save(m_folder + L"no such folder\\file.xml"));
    ExpectOldFileAlone();
}

TEST_F(FailedSaveTest, FolderInThePlaceOfTheFileFails)
{
    const std::wstring folder = m_folder + L"sub";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(m_doc.Save(folder));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    RemoveDirectoryW(folder.c_str());
    ExpectOldFileAlone();
}

// A tree built through TinyXML's own interface can hold what a load refuses or reads back
// different; its file would replace a good one and lose content with the next load.
void Nest(TiXmlNode* parent, int depth)
{
    for (int i = 0; i < depth; ++i) {
        parent = parent->InsertEndChild(TiXmlElement("n"));
    }
}

void Attributes(TiXmlNode* parent, int count)
{
    TiXmlElement element("many");
    for (int i = 0; i < count; ++i) {
        element.SetAttribute("a" + std::to_string(i), "1");
    }
    parent->InsertEndChild(element);
}

// The value New/v of the document, holding the text, then an element.
std::function<void(CXmlSettings&)> TextBeforeAnElement(const char* text)
{
    return [text](CXmlSettings& doc) {
        TiXmlElement* value = doc.FirstChildElement()->FirstChildElement()->FirstChildElement();
        value->Clear();
        value->InsertEndChild(TiXmlText(text));
        value->InsertEndChild(TiXmlElement("w"));
    };
}

// The value New/v of the document, stored as a CDATA text.
void CdataValue(CXmlSettings& doc, const wchar_t* text)
{
    ASSERT_TRUE(doc.SetValue(L"New", L"v", text, true));
    doc.FirstChildElement()->FirstChildElement()->FirstChildElement()->FirstChild()->ToText()->SetCDATA(true);
}

TEST_F(FailedSaveTest, DocumentThatWouldNotLoadTheSameIsNotWritten)
{
    const struct
    {
        const char* name;
        std::function<void(CXmlSettings&)> build;
    } cases[] = {
        {"nested deeper than a load takes", [](CXmlSettings& doc) { Nest(&doc, kMaxXmlDepth + 1); }},
        {"element name that is no XML name",
         [](CXmlSettings& doc) { doc.FirstChildElement()->InsertEndChild(TiXmlElement("Phone number")); }},
        // Read as UTF-8, the byte takes the quote after it, and the declaration the section.
        {"declaration with a byte that is no UTF-8 before the section",
         [](CXmlSettings& doc) {
             TiXmlElement* section = doc.FirstChildElement();
             doc.InsertBeforeChild(section, TiXmlDeclaration("1.0", "UTF-8", ""));
             doc.InsertBeforeChild(section, TiXmlDeclaration("ng\xCA", "", ""));
         }},
        // The comment ends early; what follows it ends the document.
        {"comment holding its end",
         [](CXmlSettings& doc) {
             doc.InsertBeforeChild(doc.FirstChildElement(), TiXmlComment("note --> here"));
         }},
        // Reads back as "Port".
        {"element name with a blank at its end",
         [](CXmlSettings& doc) { doc.FirstChildElement()->InsertEndChild(TiXmlElement("Port ")); }},
        // Reads back as a node TinyXML does not know.
        {"empty element whose name starts with a digit",
         [](CXmlSettings& doc) { doc.FirstChildElement()->InsertEndChild(TiXmlElement("1st")); }},
        // Read as UTF-8, the byte takes the ampersand's reference apart.
        {"narrow text that is no UTF-8",
         [](CXmlSettings& doc) {
             ASSERT_TRUE(
                 AddChildStringA(doc.FirstChildElement()->FirstChildElement(), L"Cafe", "Caf\xE9 & Bar"));
         }},
        // No file can hold "]]>" in a CDATA text: it reads back cut there, the rest as a
        // plain text.
        {"CDATA text holding its end", [](CXmlSettings& doc) { CdataValue(doc, L"pa55]]>"); }},
        {"CDATA text that is its end", [](CXmlSettings& doc) { CdataValue(doc, L"]]>"); }},
        // Below an item GetValueCount and GetValueAt count nodes: a text that a reload drops
        // or joins to its neighbour changes what they give.
        {"empty text below an item",
         [](CXmlSettings& doc) { ASSERT_TRUE(AddChildString(doc.FirstChildElement(), L"Extra", L"")); }},
        {"line break below an item",
         [](CXmlSettings& doc) { ASSERT_TRUE(AddChildString(doc.FirstChildElement(), L"Extra", L"\n")); }},
        {"texts side by side below an item",
         [](CXmlSettings& doc) {
             TiXmlElement* item = doc.FirstChildElement()->FirstChildElement();
             item->InsertEndChild(TiXmlText("a"));
             item->InsertEndChild(TiXmlText("b"));
         }},
        // GetValueAt reads the value's first child: the blank text, then the element.
        {"blank text before an element in a value", TextBeforeAnElement(" ")},
        {"tab before an element in a value", TextBeforeAnElement("\t")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXmlSettings doc;
        ASSERT_TRUE(doc.SetValue(L"New", L"v", L"x", true));
        c.build(doc);
        EXPECT_FALSE(doc.Save(m_file));
        ExpectOldFileAlone();
    }
}

// A save replaces the file with the new one in a single step and keeps what the old file had
// of its own. Wine shows the attributes; an access list it keeps only as the Unix file's mode,
// which its replace does not carry over, so that part is left to Windows.

// The system's replace refuses a read-only file, as Windows' move did; Wine's move would
// have taken its place.
TEST_F(FailedSaveTest, ReadOnlyFileIsKept)
{
    ASSERT_TRUE(SetFileAttributesW(m_file.c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD before = GetFileAttributesW(m_file.c_str());
    EXPECT_FALSE(m_doc.Save(m_file));
    EXPECT_EQ(GetFileAttributesW(m_file.c_str()), before);
    SetFileAttributesW(m_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectOldFileAlone();
}

const char kPortLines[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SETTINGS>\n    <Proxy>\n"
                          "        <Port>8080</Port>\n    </Proxy>\n</SETTINGS>\n";

TEST_F(XmlFileTest, SavedFileKeepsItsHiddenAndSystemAttributes)
{
    const DWORD kShown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct
    {
        const wchar_t* name;
        DWORD attributes;
    } cases[] = {
        {L"plain.xml", FILE_ATTRIBUTE_NORMAL},
        {L"hidden.xml", FILE_ATTRIBUTE_HIDDEN},
        {L"system.xml", FILE_ATTRIBUTE_SYSTEM},
        {L"hidden and system.xml", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = m_folder + c.name;
        WriteBytes(file, "<SETTINGS><Old>value</Old></SETTINGS>");
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), c.attributes));
        const DWORD before = GetFileAttributesW(file.c_str());
        ASSERT_EQ(before & kShown, c.attributes & kShown);

        CXmlSettings doc;
        ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
        EXPECT_TRUE(doc.Save(file));
        EXPECT_EQ(GetFileAttributesW(file.c_str()), before);
        EXPECT_EQ(ReadBytes(file), Lines(kPortLines));
        EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{c.name});

        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
    }
}

// The new file's name is not the file's own with more after it: beside a name of the
// longest a folder takes, such a name would not fit. The name is ASCII, as Wine keeps names
// in UTF-8 and Linux takes names of up to 255 bytes.
TEST_F(XmlFileTest, FileWithTheLongestNameSavesAndLoads)
{
    const std::wstring name = std::wstring(251, L'n') + L".xml";
    const std::wstring file = m_folder + name;
    CXmlSettings doc;
    // The first save makes the file, the second replaces it.
    for (const wchar_t* port : {L"8080", L"9090"}) {
        SCOPED_TRACE(port);
        ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", port, true));
        EXPECT_TRUE(doc.Save(file));
        CXmlSettings loaded(file);
        EXPECT_FALSE(loaded.Error()) << loaded.ErrorDesc();
        EXPECT_EQ(loaded.GetValue(L"Proxy", L"Port"), std::wstring(port));
    }
    EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{name});
}

// The new file is made in the file's folder, the only place from which it can take the
// file's place in one step, however the path names that folder.
TEST_F(XmlFileTest, NewFileIsMadeInTheFilesFolderHoweverThePathNamesIt)
{
    const std::wstring name = L"Einstellungen \u0436.xml";
    std::wstring slashed = m_folder;
    for (wchar_t& c : slashed) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    const struct
    {
        const char* name;
        std::wstring path;
    } cases[] = {
        {"backslashes", m_folder + name},
        {"slashes", slashed + name},
        {"drive with the name in its current folder", m_folder.substr(0, 2) + name},
        {"bare name in the current folder", name},
    };
    wchar_t previous[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(m_folder.c_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring folder;
        const auto write = [&](std::FILE* file) { return std::fputs(c.name, file) >= 0; };
        const auto accept = [&](const std::wstring& written) {
            wchar_t full[1024] = {};
            const DWORD length = GetFullPathNameW(written.c_str(), 1024, full, nullptr);
            folder = length > 0 && length < 1024 ? Folder(full) : L"(no full path)";
            return true;
        };
        EXPECT_TRUE(WriteFileReplacing(c.path, write, accept));
        EXPECT_EQ(folder, m_folder);
        EXPECT_EQ(ReadBytes(m_folder + name), c.name);
        EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{name});
    }
    SetCurrentDirectoryW(previous);
}

// The file can go or come between the making of the new file and the replace: the new file
// takes its place all the same, and a file that came lends it its attributes.
TEST_F(XmlFileTest, FileThatGoesOrComesMeanwhileGivesWayToTheNewOne)
{
    const struct
    {
        const char* name;
        bool existed;
    } cases[] = {{"file that goes", true}, {"hidden file that comes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existed) {
            WriteBytes(m_file, "old");
        }
        DWORD came = INVALID_FILE_ATTRIBUTES;
        const auto accept = [&](const std::wstring&) {
            if (c.existed) {
                EXPECT_TRUE(DeleteFileW(m_file.c_str()));
            } else {
                WriteBytes(m_file, "other");
                EXPECT_TRUE(SetFileAttributesW(m_file.c_str(), FILE_ATTRIBUTE_HIDDEN));
                came = GetFileAttributesW(m_file.c_str());
            }
            return true;
        };
        EXPECT_TRUE(WriteFileReplacing(
            m_file, [](std::FILE* file) { return std::fputs("new\n", file) >= 0; }, accept));
        EXPECT_EQ(ReadBytes(m_file), "new\r\n");
        if (came != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetFileAttributesW(m_file.c_str()), came);
        }
        EXPECT_EQ(FolderNames(m_folder), std::vector<std::wstring>{kFileName});

        SetFileAttributesW(m_file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(m_file.c_str());
    }
}

// The two steps that put the new file in place, scripted: each call takes the next step of
// its list, and once the list is used up the system's own step runs.
typedef std::function<bool(const wchar_t*, const wchar_t*)> PlacingStep;

struct PlacingScript
{
    std::vector<PlacingStep> replaces;
    std::vector<PlacingStep> moves;
    std::size_t replaced;
    std::size_t moved;
};

PlacingScript* g_script = nullptr;
FilePlacingSteps g_systemSteps;

bool ScriptedReplace(const wchar_t* target, const wchar_t* replacement)
{
    const std::size_t call = g_script->replaced++;
    return call < g_script->replaces.size() ? g_script->replaces[call](target, replacement)
                                            : g_systemSteps.replace(target, replacement);
}

bool ScriptedMove(const wchar_t* from, const wchar_t* to)
{
    const std::size_t call = g_script->moved++;
    return call < g_script->moves.size() ? g_script->moves[call](from, to) : g_systemSteps.move(from, to);
}

// While it lives, the file replace takes its steps from the script.
class ScriptedPlacing
{
public:
    explicit ScriptedPlacing(PlacingScript& script)
    {
        g_script = &script;
        g_systemSteps = SetFilePlacingSteps(FilePlacingSteps{&ScriptedReplace, &ScriptedMove});
    }
    ~ScriptedPlacing()
    {
        SetFilePlacingSteps(g_systemSteps);
        g_script = nullptr;
    }
    ScriptedPlacing(const ScriptedPlacing&) = delete;
    ScriptedPlacing& operator=(const ScriptedPlacing&) = delete;
};

// A step that fails with error, after what happens meanwhile.
PlacingStep Failing(DWORD error, const std::function<void()>& meanwhile = nullptr)
{
    return [error, meanwhile](const wchar_t*, const wchar_t*) {
        if (meanwhile) {
            meanwhile();
        }
        SetLastError(error);
        return false;
    };
}

// What happens between the look at the file and the step that puts the new file in place:
// the file goes, or the system's replace takes it away and cannot give the new file its
// name. A later try puts the new file in place; when none can, the new file stays under its
// temporary name only if no file is at the name, for then it is all that is left.
TEST_F(XmlFileTest, NewFileIsPutInPlaceOnALaterTryOrKeptWhenNothingElseIsLeft)
{
    const auto remove = [this] { EXPECT_TRUE(DeleteFileW(m_file.c_str())); };
    const auto putOther = [this] { WriteBytes(m_file, "other"); };
    const PlacingStep removedBeforeTheReplace = [remove](const wchar_t* target, const wchar_t* replacement) {
        remove();
        return g_systemSteps.replace(target, replacement);
    };
    const struct
    {
        const char* name;
        std::vector<PlacingStep> replaces;
        std::vector<PlacingStep> moves;
        bool saved;
        std::string file;     // the bytes at the file's name afterwards
        bool newFileKept;     // under its temporary name
        std::size_t replaced; // calls of each step
        std::size_t moved;
    } cases[] = {
        {"file gone just before the replace", {removedBeforeTheReplace}, {}, true, "new\r\n", false, 1, 1},
        {"replace took the file away and could not name the new one",
         {Failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT, remove)},
         {},
         true,
         "new\r\n",
         false,
         1,
         1},
        {"then no later try can, and nothing is at the name",
         {Failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT, remove)},
         {Failing(ERROR_ALREADY_EXISTS), Failing(ERROR_ALREADY_EXISTS)},
         false,
         "(missing)",
         true,
         1,
         2},
        {"then no later try can, and another file came to the name",
         {Failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT, remove), Failing(ERROR_SHARING_VIOLATION)},
         {Failing(ERROR_ALREADY_EXISTS, putOther)},
         false,
         "other",
         false,
         2,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_file, "old");
        PlacingScript script{c.replaces, c.moves, 0, 0};
        bool saved = false;
        {
            ScriptedPlacing scripted(script);
            saved =
                WriteFileReplacing(m_file, [](std::FILE* file) { return std::fputs("new\n", file) >= 0; });
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(script.replaced, c.replaced);
        EXPECT_EQ(script.moved, c.moved);
        EXPECT_EQ(ReadBytes(m_file), c.file);

        std::vector<std::wstring> others;
        for (const std::wstring& found : FolderNames(m_folder)) {
            if (found != kFileName) {
                others.push_back(found);
            }
        }
        ASSERT_EQ(others.size(), c.newFileKept ? 1u : 0u);
        if (c.newFileKept) {
            EXPECT_EQ(others[0].substr(0, 1), L"~");
            EXPECT_EQ(ReadBytes(m_folder + others[0]), "new\r\n");
            DeleteFileW((m_folder + others[0]).c_str());
        }
        DeleteFileW(m_file.c_str());
    }
}

// A reload condenses the blanks of plain texts as TinyXML reads them, and such a document
// saves; line breaks and tabs are written as references and come back, but a text of white
// space only is gone and its value reads as the empty text.
TEST_F(XmlFileTest, TextsReloadWithTheirWhiteSpaceCondensed)
{
    const struct
    {
        const wchar_t* stored;
        const wchar_t* reloaded;
    } cases[] = {
        {L"my   proxy  host", L"my proxy host"},
        {L"  padded  ", L"padded"},
        {L"\uFEFFmarked", L"marked"},
        {L"mark\uFEFF inside", L"mark\uFEFF inside"},
        {L"line\nbreak\ttab", L"line\nbreak\ttab"},
        {L"\n  indented line \n  ", L"\n indented line \n"},
        {L"\n", L""},
        {L"\t", L""},
        {L"\r\n", L""},
        {L" \r\n ", L""},
        {L"\uFEFF\v\f", L""},
        {L"\t\uFEFF", L"\t\uFEFF"},
        {L"&#x41;", L"&#x41;"},
    };
    CXmlSettings doc;
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ASSERT_TRUE(doc.SetValue(L"Texts", L"t" + std::to_wstring(i), std::wstring(cases[i].stored), true));
    }
    ASSERT_TRUE(doc.Save(m_file));
    CXmlSettings loaded(m_file);
    ASSERT_FALSE(loaded.Error()) << loaded.ErrorDesc();
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(loaded.GetValue(L"Texts", L"t" + std::to_wstring(i)), cases[i].reloaded);
    }
}

// Values the writers write, read through the readers before the save and after a load of
// the saved file. A text that is empty or white space only is gone after the load: an entry
// without a text is skipped, and a number read with a default gives the default.
struct ReadBackCase
{
    const char* name;
    std::function<bool(TiXmlElement*)> write;
    std::function<std::vector<std::wstring>(const TiXmlElement*)> read;
    std::vector<std::wstring> before;
    std::vector<std::wstring> after;
};

void PrintTo(const ReadBackCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::wstring> Phones(const TiXmlElement* item)
{
    std::list<std::wstring> values;
    GetChildStringList(item, L"Phones", values);
    return std::vector<std::wstring>(values.begin(), values.end());
}

std::vector<std::wstring> Colours(const TiXmlElement* item)
{
    std::map<std::wstring, std::wstring> values;
    GetChildStringMap(item, L"Colours", values);
    std::vector<std::wstring> pairs;
    for (const auto& pair : values) {
        pairs.push_back(pair.first + L"=" + pair.second);
    }
    return pairs;
}

std::vector<std::wstring> Retries(const TiXmlElement* item)
{
    int value = 7;
    GetChildInt(item, L"Retries", value);
    return {std::to_wstring(value), std::to_wstring(GetChildInt(item, L"Retries", 7))};
}

class ReadBackTest : public XmlFileTest, public testing::WithParamInterface<ReadBackCase>
{
};

TEST_P(ReadBackTest, ReadersGiveWhatTheyGaveBeforeTheSave)
{
    CXmlSettings doc(XmlDocUsers);
    ASSERT_TRUE(GetParam().write(doc.GetItem(L"Anna", true)));
    EXPECT_EQ(GetParam().read(doc.GetItem(L"Anna", false)), GetParam().before);
    ASSERT_TRUE(doc.Save(m_file));
    CXmlSettings loaded(XmlDocUsers, m_file);
    ASSERT_FALSE(loaded.Error()) << loaded.ErrorDesc();
    EXPECT_EQ(GetParam().read(loaded.GetItem(L"Anna", false)), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadBackTest,
    testing::Values(
        ReadBackCase{"ListWithAnEmptyEntry",
                     [](TiXmlElement* item) {
                         return AddChildStringList(item, L"Phones", {L"a", L"", L"b"});
                     },
                     Phones,
                     {L"a", L"", L"b"},
                     {L"a", L"b"}},
        ReadBackCase{"ListWithWhiteSpaceEntries",
                     [](TiXmlElement* item) {
                         return AddChildStringList(item, L"Phones", {L"a", L" ", L"\r\n", L"\t", L"c"});
                     },
                     Phones,
                     {L"a", L" ", L"\r\n", L"\t", L"c"},
                     {L"a", L"c"}},
        ReadBackCase{"MapWithAnEmptyValue",
                     [](TiXmlElement* item) {
                         return AddChildStringMap(item, L"Colours", {{L"colour", L""}, {L"size", L"L"}});
                     },
                     Colours,
                     {L"colour=", L"size=L"},
                     {L"size=L"}},
        ReadBackCase{"EmptyTextAsANumber",
                     [](TiXmlElement* item) { return AddChildString(item, L"Retries", L""); },
                     Retries,
                     {L"0", L"0"},
                     {L"7", L"7"}},
        // The lead byte takes the blank after it, which stays beside the one that
        // the run after it becomes.
        ReadBackCase{"NarrowTextThatIsNoUtf8",
                     [](TiXmlElement* item) { return AddChildStringA(item, L"Note", "\xC3  x  "); },
                     [](const TiXmlElement* item) {
                         return std::vector<std::wstring>{GetChildString(item, L"Note", L"none")};
                     },
                     {L"\uFFFD  x  "},
                     {L"\uFFFD  x"}},
        ReadBackCase{"LineBreakAsANumber",
                     [](TiXmlElement* item) { return AddChildString(item, L"Retries", L"\n"); },
                     Retries,
                     {L"0", L"0"},
                     {L"7", L"7"}}),
    [](const testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

// A file another program wrote, with values and entries without a text ("not set"): the
// numbers read with a default give it, the out-parameters stay, the entries are skipped.
TEST_F(XmlFileTest, ValuesWithoutATextReadAsNotSet)
{
    WriteBytes(m_file, "<USERS><USER name=\"Anna\"><Port/><Retries></Retries><AutoStart/>"
                       "<Phones><String>a</String><String/><String>b</String></Phones>"
                       "<Colours><String Key=\"bg\"/><String Key=\"fg\">red</String></Colours>"
                       "<Ints><Value>1</Value><Value/><Value>3</Value></Ints>"
                       "</USER></USERS>");
    CXmlSettings doc(XmlDocUsers, m_file);
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    const TiXmlElement* anna = doc.GetItem(L"Anna", false);
    ASSERT_NE(anna, nullptr);

    EXPECT_EQ(GetChildInt(anna, L"Port", 8080), 8080);
    int port = 8080;
    GetChildInt(anna, L"Port", port);
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(GetChildInt(anna, L"Retries", 3), 3);
    bool autoStart = true;
    GetChildBool(anna, L"AutoStart", autoStart);
    EXPECT_TRUE(autoStart);
    // A text reads as the empty text.
    EXPECT_EQ(GetChildString(anna, L"Port", L"none"), L"");
    EXPECT_EQ(Phones(anna), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(Colours(anna), std::vector<std::wstring>{L"fg=red"});
    std::list<int> integers;
    GetChildIntList(anna, L"Ints", integers);
    EXPECT_EQ(integers, (std::list<int>{1, 3}));
}

// A settings file has no bound on the attributes of an element, only on its nesting.
TEST_F(XmlFileTest, DocumentAtTheDepthBoundWithManyAttributesIsWrittenAndLoads)
{
    CXmlSettings doc;
    ASSERT_TRUE(doc.SetValue(L"Proxy", L"Port", L"8080", true));
    Attributes(doc.FirstChildElement(), 20 * kMaxXmlAttributes);
    Nest(&doc, kMaxXmlDepth);
    ASSERT_TRUE(doc.Save(m_file));
    CXmlSettings loaded;
    ASSERT_TRUE(loaded.Load(m_file)) << loaded.ErrorDesc();
    EXPECT_EQ(loaded.GetValue(L"Proxy", L"Port"), L"8080");
    const TiXmlElement* many = loaded.FirstChildElement()->FirstChildElement("many");
    ASSERT_NE(many, nullptr);
    EXPECT_STREQ(many->Attribute(("a" + std::to_string(20 * kMaxXmlAttributes - 1)).c_str()), "1");
}

struct LockWaiter
{
    CXmlSettings* doc;
    HANDLE entered;
};

DWORD WINAPI LockAndSignal(void* parameter)
{
    LockWaiter* waiter = static_cast<LockWaiter*>(parameter);
    waiter->doc->Lock();
    SetEvent(waiter->entered);
    waiter->doc->Unlock();
    return 0;
}

TEST(XmlSettingsLockTest, IsReentrantAndHoldsOtherThreadsUntilFullyLeft)
{
    CXmlSettings doc;
    EXPECT_TRUE(doc.Lock());
    EXPECT_TRUE(doc.Lock());

    LockWaiter waiter{&doc, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const HANDLE thread = CreateThread(nullptr, 0, LockAndSignal, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);

    EXPECT_EQ(WaitForSingleObject(waiter.entered, 200), DWORD{WAIT_TIMEOUT});
    EXPECT_TRUE(doc.Unlock());
    EXPECT_EQ(WaitForSingleObject(waiter.entered, 200), DWORD{WAIT_TIMEOUT});
    EXPECT_TRUE(doc.Unlock());
    EXPECT_EQ(WaitForSingleObject(waiter.entered, 10000), DWORD{WAIT_OBJECT_0});
    EXPECT_EQ(WaitForSingleObject(thread, 10000), DWORD{WAIT_OBJECT_0});
    CloseHandle(thread);
    CloseHandle(waiter.entered);
}

} // namespace
