/*
 * Reads resources of the running program in one exact language and parses two of their formats.
 * ExactResource copies a resource's bytes, and ExactString walks a string-table block to one
 * entry. ReadDialogTemplate steps through an extended dialog template with Reader, a little-endian
 * cursor that notes any read past the end instead of stopping at once. The caller therefore checks
 * Ok once, after all the reading.
 */
#include "tests/res/resource_reader.h"

const LanguageCase kLanguages[9] = {
    {"German", 7, 0x0407},  {"English", 9, 0x0409},  {"Spanish", 10, 0x040A},
    {"French", 12, 0x040C}, {"Italian", 16, 0x0410}, {"Dutch", 19, 0x0413},
    {"Korean", 18, 0x0412}, {"Polish", 21, 0x0415},  {"Russian", 25, 0x0419},
};

std::vector<BYTE> ExactResource(LPCWSTR type, LPCWSTR name, LANGID langId)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, type, name, langId);
    // Each step runs only if the one before it succeeded, so a resource missing in that language
    // gives an empty vector rather than another language's copy.
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) {
        return std::vector<BYTE>();
    }
    return std::vector<BYTE>(data, data + SizeofResource(module, found));
}

bool ExactString(LANGID langId, UINT id, std::wstring& text)
{
    // String tables come in blocks of 16 entries, with block id / 16 + 1 holding entry id % 16.
    // For example, id 35 lives in block 3 at index 3.
    const std::vector<BYTE> block = ExactResource(RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), langId);
    const std::size_t words = block.size() / sizeof(WORD);
    const WORD* data = reinterpret_cast<const WORD*>(block.data());
    std::size_t at = 0;
    // Each entry is a length word followed by that many UTF-16 units, so earlier entries are
    // skipped by their length; an empty entry is just a zero word.
    for (UINT index = 0; index < id % 16; ++index) {
        if (at >= words) {
            return false;
        }
        at += 1 + data[at];
    }
    // The entry must lie wholly within the block and be non-empty, because an absent string is
    // stored as length 0.
    if (at >= words || at + 1 + data[at] > words || data[at] == 0) {
        return false;
    }
    text.assign(reinterpret_cast<const wchar_t*>(data + at + 1), data[at]);
    return true;
}

namespace {

// A cursor over the template's words that fails instead of reading past the end.
class Reader
{
public:
    explicit Reader(const std::vector<BYTE>& bytes) : m_bytes(bytes), m_at(0), m_ok(true) {}

    bool Ok() const { return m_ok; }

    // Words are little-endian. A read past the end clears m_ok, returns 0 and leaves the position
    // unchanged.
    WORD Word()
    {
        if (m_at + 2 > m_bytes.size()) {
            m_ok = false;
            return 0;
        }
        const WORD value = static_cast<WORD>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return value;
    }
    DWORD Dword()
    {
        // The low word is read first so that the two halves combine in file order.
        const DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    BYTE Byte()
    {
        if (m_at >= m_bytes.size()) {
            m_ok = false;
            return 0;
        }
        return m_bytes[m_at++];
    }
    std::wstring Text()
    {
        std::wstring text;
        // Reads up to and past the terminating zero word. Reaching the end first stops the loop
        // with m_ok false.
        for (WORD c = Word(); m_ok && c != 0; c = Word()) {
            text += static_cast<wchar_t>(c);
        }
        return text;
    }
    // A name or an ordinal; ordinals of the predefined control classes become their names.
    std::wstring NameOrOrdinal()
    {
        const WORD first = Word();
        if (first == 0) {
            return std::wstring();
        }
        // 0xFFFF introduces an ordinal. Ordinals 0x80 to 0x85 map to the six predefined classes in
        // order, so 0x82 gives "Static"; any other ordinal comes back as "#" followed by its
        // decimal value.
        if (first == 0xFFFF) {
            static const wchar_t* const kClasses[] = {L"Button",  L"Edit",      L"Static",
                                                      L"ListBox", L"ScrollBar", L"ComboBox"};
            const WORD ordinal = Word();
            if (ordinal >= 0x80 && ordinal < 0x86) {
                return kClasses[ordinal - 0x80];
            }
            return L"#" + std::to_wstring(ordinal);
        }
        // Any other first word is the first character of a name, so the cursor steps back to read
        // the name whole.
        m_at -= 2;
        return Text();
    }
    // Rounds the position up to a multiple of 4, so 13 becomes 16 and 16 stays 16.
    void AlignToDword() { m_at = (m_at + 3) & ~static_cast<std::size_t>(3); }
    void Skip(std::size_t count) { m_at += count; }

private:
    const std::vector<BYTE>& m_bytes;
    std::size_t m_at;
    bool m_ok;
};

} // namespace

bool ReadDialogTemplate(const std::vector<BYTE>& bytes, DialogTemplate& dialog)
{
    Reader reader(bytes);
    const WORD version = reader.Word();
    const WORD signature = reader.Word();
    // Only the extended form, version 1 with signature 0xFFFF, is read.
    dialog.extended = version == 1 && signature == 0xFFFF;
    if (!dialog.extended) {
        return false;
    }
    reader.Dword(); // help id
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    const WORD count = reader.Word();
    dialog.x = reader.Short();
    dialog.y = reader.Short();
    dialog.cx = reader.Short();
    dialog.cy = reader.Short();
    reader.NameOrOrdinal(); // menu
    reader.NameOrOrdinal(); // class
    dialog.title = reader.Text();
    dialog.pointSize = 0;
    // The font fields are present only when the style asks for a font; otherwise pointSize stays
    // 0.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = reader.Word();
        reader.Word(); // weight
        reader.Byte(); // italic
        reader.Byte(); // character set
        dialog.face = reader.Text();
    }
    dialog.items.clear();
    // Each item starts on a 4-byte boundary. The loop stops early once a read has failed, and the
    // items read so far stay in dialog.items.
    for (WORD index = 0; index < count && reader.Ok(); ++index) {
        reader.AlignToDword();
        DialogItem item;
        reader.Dword(); // help id
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
        item.x = reader.Short();
        item.y = reader.Short();
        item.cx = reader.Short();
        item.cy = reader.Short();
        item.id = reader.Dword();
        item.className = reader.NameOrOrdinal();
        item.text = reader.NameOrOrdinal();
        // The word before the creation data gives its length in bytes, and those bytes are skipped
        // unread.
        reader.Skip(reader.Word()); // creation data
        dialog.items.push_back(item);
    }
    return reader.Ok();
}
