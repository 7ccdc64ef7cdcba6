/*
 * Loads strings from the module's string table in a chosen UI language, falling back to English,
 * and finds the UI language of the user or a file's language from its version resource.
 * LoadStringInLanguage maps a primary language through LanguageTable to a LANGID and reads the
 * entry straight from the RT_STRING resource in exactly that LANGID. It copies the entry into one
 * shared static buffer, so each call overwrites the text the previous call returned.
 */
#include "settings/system.h"

#include "net/platform.h"

#include <cwchar>
#include <vector>

namespace {

const int kStringBufferSize = 1000;
const int kWorkSize = 500;
const int kEntriesPerBlock = 16;
const BYTE kEnglish = 9;
const LANGID kDefaultLangId = 0x0407;

wchar_t g_string[kStringBufferSize];

// A language that is not in the table gets kDefaultLangId, the LANGID of the row for language 7.
LANGID LangIdOf(BYTE language)
{
    for (const LanguageTableRow* row = LanguageTable; row->primaryLanguage != 0; ++row) {
        if (row->primaryLanguage == language) {
            return row->langId;
        }
    }
    return kDefaultLangId;
}

// Copies entry id of the module's string table in exactly langId into work (cut to its
// size); leaves it empty when the block or the entry is missing or empty.
void ReadEntry(HMODULE module, LANGID langId, UINT id, wchar_t (&work)[kWorkSize])
{
    work[0] = L'\0';
    // String tables hold 16 entries per block, with blocks numbered from 1: id 35 is entry 3 of
    // block 3.
    const WORD block = static_cast<WORD>(id / kEntriesPerBlock + 1);
    HRSRC resource = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(block), langId);
    if (!resource) {
        return;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    const WORD* data = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    if (!data) {
        return;
    }
    const WORD* end = data + SizeofResource(module, resource) / sizeof(WORD);
    // Each entry is a length word followed by that many UTF-16 units, so skipping one adds 1 +
    // length. The checks against end keep a short resource from being read past its size.
    for (UINT index = 0; index < id % kEntriesPerBlock; ++index) {
        if (data >= end) {
            return;
        }
        data += 1 + *data;
    }
    if (data >= end) {
        return;
    }
    std::size_t length = *data++;
    // The length is cut first to the units the resource still holds, then to the room in work.
    if (length > static_cast<std::size_t>(end - data)) {
        length = static_cast<std::size_t>(end - data);
    }
    if (length > kWorkSize - 1) {
        length = kWorkSize - 1;
    }
    std::wmemcpy(work, reinterpret_cast<const wchar_t*>(data), length);
    work[length] = L'\0';
}

} // namespace

const LanguageTableRow LanguageTable[] = {
    {9, 0x0409, L"uk", 1000},   {7, 0x0407, L"de", 0},
    {12, 0x040C, L"fr", 3000},  {16, 0x0410, L"it", 4000},
    {19, 0x0413, L"nl", 2000},  {10, 0x040A, L"sp", 9000},
    {20, 0x0814, L"no", 5000},  {21, 0x0415, L"pl", 8000},
    {17, 0x0411, L"jp", 10000}, {14, 0x040E, L"hu", 11000},
    {31, 0x041F, L"tu", 12000}, {25, 0x0419, L"ru", 13000},
    {18, 0x0412, L"ko", 14000}, {0, 0, L"", 0},
};

const wchar_t* VSystemUtil::LoadStringInLanguage(BYTE language, UINT id)
{
    g_string[0] = L'\0';
    if (!m_hModule) {
        return g_string;
    }
    wchar_t work[kWorkSize];
    ReadEntry(m_hModule, LangIdOf(language), id, work);
    lstrcpynW(g_string, work, kStringBufferSize);
    // An empty result in any other language is tried again in English, and English itself ends the
    // recursion.
    if (g_string[0] == L'\0' && language != kEnglish) {
        return LoadStringInLanguage(kEnglish, id);
    }
    return g_string;
}

BYTE UiPrimaryLanguage()
{
    BYTE language = 0;
    if (IsNT5OrLater()) {
        // The mask 0x3FF keeps the primary-language bits of the LANGID. A zero, or a system before
        // NT5, falls back to the language of gdi.exe.
        language = static_cast<BYTE>(Platform().UserDefaultUiLanguage() & 0x3FF);
    }
    if (language == 0) {
        language = static_cast<BYTE>(PrimaryLanguageOfFile(nullptr));
    }
    return language;
}

WORD PrimaryLanguageOfFile(const wchar_t* path)
{
    return LanguageOfFile(path) & 0x3FF;
}

WORD LanguageOfFile(const wchar_t* path)
{
    wchar_t name[MAX_PATH] = {};
    if (path) {
        lstrcpynW(name, path, MAX_PATH);
    } else {
        // Without a path, the version resource of gdi.exe in the system directory is read.
        lstrcpynW(name, GetSystemDirectoryPath(), MAX_PATH);
        const std::size_t length = std::wcslen(name);
        lstrcpynW(name + length, L"gdi.exe", static_cast<int>(MAX_PATH - length));
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name, &handle);
    if (size == 0) {
        return 0;
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(name, 0, size, block.data())) {
        return 0;
    }
    void* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &length) ||
        length < sizeof(WORD)) {
        return 0;
    }
    // The first word of the first translation entry is the language id; 0 stands for any failure.
    return *static_cast<const WORD*>(translations);
}
