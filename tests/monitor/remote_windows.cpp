/*
 * Reads windows of another process from outside it. TopWindowOf walks the top-level windows with
 * EnumWindows, and MatchWindow fills a WindowQuery, stopping at the first window that fits. TextOf
 * asks for a window's text with WM_GETTEXT. RowsOf reads a list view cell by cell through
 * LentItem, which commits one block in the list's process: an LVITEMW, then room for kTextChars
 * characters. Each message goes through SendMessageTimeoutW with SMTO_ABORTIFHUNG, so a busy
 * program costs at most kAnswerMs per question.
 */
#include "tests/monitor/remote_windows.h"

#include <commctrl.h>

namespace {

// The program's GUI thread may be inside a refresh that waits for the server.
const UINT kAnswerMs = 5000;
// Size in characters of each text buffer here, both local and lent; a longer text comes back cut.
const int kTextChars = 512;

// Passed to MatchWindow as the LPARAM; a null className or title matches any, and found stays null
// until a window matches.
struct WindowQuery
{
    DWORD process;
    const wchar_t* className;
    const wchar_t* title;
    bool visibleOnly;
    HWND found;
};

// Returning FALSE ends the enumeration, so only the first fitting window is kept; class names past
// 63 and titles past 127 characters are cut and can then never equal a longer query.
BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam)
{
    auto* query = reinterpret_cast<WindowQuery*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    wchar_t title[128] = {};
    GetClassNameW(window, className, 64);
    // InternalGetWindowText reads the stored title without sending a message, so a hung GUI thread
    // cannot stall the enumeration.
    InternalGetWindowText(window, title, 128);
    if (process == query->process && (!query->visibleOnly || IsWindowVisible(window)) &&
        (!query->className || lstrcmpW(className, query->className) == 0) &&
        (!query->title || lstrcmpW(title, query->title) == 0)) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// One item's text and image, asked in memory lent in the list's process.
class LentItem
{
public:
    // If the allocation fails, m_pRemote is null, so every Ask fails and Text gives an empty
    // string and Image gives -2.
    LentItem(HANDLE process) : m_hProcess(process)
    {
        m_pRemote = VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t),
                                   MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~LentItem()
    {
        if (m_pRemote) {
            VirtualFreeEx(m_hProcess, m_pRemote, 0, MEM_RELEASE);
        }
    }
    // Not copyable, so the block is released once.
    LentItem(const LentItem&) = delete;
    LentItem& operator=(const LentItem&) = delete;

    // The list writes the text into the lent buffer. It is read back only on success, one
    // character short, so text keeps its final zero even when the buffer is full.
    std::wstring Text(HWND list, int row, int column)
    {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = RemoteText();
        item.cchTextMax = kTextChars;
        wchar_t text[kTextChars] = {};
        if (Ask(list, LVM_GETITEMTEXTW, row, item)) {
            ReadProcessMemory(m_hProcess, RemoteText(), text, sizeof(text) - sizeof(wchar_t), nullptr);
        }
        return text;
    }

    int Image(HWND list, int row)
    {
        LVITEMW item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        // -2 is preset and also returned on failure, so a failed question never looks like a real
        // image index.
        item.iImage = -2;
        return Ask(list, LVM_GETITEMW, 0, item) ? item.iImage : -2;
    }

private:
    // This address is valid only in the other process and is never dereferenced here.
    wchar_t* RemoteText() const
    {
        return reinterpret_cast<wchar_t*>(static_cast<char*>(m_pRemote) + sizeof(LVITEMW));
    }

    // Sends the item over and reads it back after the list has answered.
    bool Ask(HWND list, UINT message, int row, LVITEMW& item)
    {
        DWORD_PTR result = 0;
        // The order of && is needed: write the item, send, then read it back only after the list
        // has answered. A missing block, a failed write, a time-out or a failed read each give
        // false.
        return m_pRemote && WriteProcessMemory(m_hProcess, m_pRemote, &item, sizeof(item), nullptr) &&
               SendMessageTimeoutW(list, message, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(m_pRemote), SMTO_ABORTIFHUNG, kAnswerMs,
                                   &result) &&
               ReadProcessMemory(m_hProcess, m_pRemote, &item, sizeof(item), nullptr);
    }

    HANDLE m_hProcess;
    void* m_pRemote = nullptr;
};

} // namespace

HWND TopWindowOf(DWORD process, const wchar_t* className, const wchar_t* title, bool visibleOnly)
{
    WindowQuery query = {process, className, title, visibleOnly, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[kTextChars] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, kTextChars, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             kAnswerMs, &length)) {
        return std::wstring();
    }
    return text;
}

std::vector<ListRow> RowsOf(HANDLE process, HWND list)
{
    std::vector<ListRow> rows;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &count)) {
        return rows;
    }
    LentItem item(process);
    // One lent block serves every cell; each question writes the LVITEMW anew. A failed count
    // gives no rows.
    for (int row = 0; row < static_cast<int>(count); ++row) {
        rows.push_back({item.Text(list, row, 0), item.Image(list, row), item.Text(list, row, 1),
                        item.Text(list, row, 2), item.Text(list, row, 3)});
    }
    return rows;
}
