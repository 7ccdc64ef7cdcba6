#include "monitor/app.h"

#include "settings/oem.h"
#include "settings/product_constants.h"

namespace {

const BYTE kGerman = 7;
const DWORD kDefaultLanguage = kGerman;
const int kTextSize = 1024;
// The texts are cut to 1022 characters.
const int kCopyCount = kTextSize - 1;

// Shared by every call; the GUI thread alone loads texts.
wchar_t g_text[kTextSize];

} // namespace

void CPavixApp::ChooseLanguage()
{
    m_language = LOBYTE(ReadRegistryDword(HKEY_LOCAL_MACHINE, L"Language", kDefaultLanguage));
    if (m_language == 0) {
        m_language = LOBYTE(UiPrimaryLanguage());
    }
}

const wchar_t* CPavixApp::LoadLocalString(UINT id)
{
    lstrcpynW(g_text, m_sysUtil.LoadStringInLanguage(m_language, id), kCopyCount);
    if (g_text[0] == L'\0') {
        lstrcpynW(g_text, m_sysUtil.LoadStringInLanguage(kGerman, id), kCopyCount);
    }
    ConvertString(g_text, kTextSize);
    return g_text;
}

DWORD CPavixApp::ReadRegistryDword(HKEY root, const wchar_t* valueName, DWORD defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, ProductConstant(PC_KEY_SERVER), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS) {
        return defaultValue;
    }
    DWORD number = defaultValue;
    DWORD type = REG_NONE;
    DWORD size = sizeof(number);
    const LONG status =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(key);
    // Only a whole REG_DWORD counts; a shorter one would mix its bytes with the default's.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(number)) {
        return defaultValue;
    }
    return number;
}
