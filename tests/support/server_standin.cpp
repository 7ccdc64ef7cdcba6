#include "tests/support/server_standin.h"

#include "settings/oem.h"

#include "tests/support/program_folder.h"
#include "tests/support/wait_until.h"

namespace {

const DWORD kPollMs = 20;
const DWORD kDeleteTimeoutMs = 5000;

std::wstring Wide(const std::string& text)
{
    // Two passes: the first asks only for the UTF-16 length, and the second converts into a string
    // of exactly that size; empty input gives size 0 and an empty result.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size);
    return result;
}

bool ReadAll(const std::wstring& path, std::string& text)
{
    // Only read sharing is offered, so the open fails while any other handle still has the record
    // open for writing, and the caller's poll tries again.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    text.clear();
    char buffer[1024];
    DWORD read = 0;
    // A successful zero-byte read marks the end of the file; a failed read also ends the loop,
    // keeping what was read so far.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    return true;
}

} // namespace

ServerStandIn::ServerStandIn(const std::wstring& folder)
    : m_path(folder + ProductConstant(PC_SERVER_EXE)), m_record(folder + L"halvex-args.txt"), m_placed(false)
{
    DeleteFileW(m_record.c_str());
    const std::wstring built = HostPath(ORBENTA_SERVER_STANDIN_PROGRAM);
    // Placed only when the host path was found and the copy succeeded; FALSE lets the copy
    // overwrite a file already at m_path.
    m_placed = !built.empty() && CopyFileW(built.c_str(), m_path.c_str(), FALSE);
}

ServerStandIn::~ServerStandIn()
{
    DeleteFileW(m_record.c_str());
    if (!m_placed) {
        return;
    }
    // A run that has just written its record may still be ending.
    WaitUntil([this] { return DeleteFileW(m_path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; },
              kDeleteTimeoutMs, kPollMs);
}

bool ServerStandIn::HasRun() const
{
    return GetFileAttributesW(m_record.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ServerStandIn::TakeRun(Run& run, DWORD timeoutMs)
{
    std::string text;
    // Retries every kPollMs until the record opens or timeoutMs passes.
    if (!WaitUntil([&] { return ReadAll(m_record, text); }, timeoutMs, kPollMs)) {
        return false;
    }
    // The record is deleted before its format is checked, so a malformed record is consumed as
    // well.
    DeleteFileW(m_record.c_str());
    const std::size_t end = text.find('\n');
    // The record must be the path, a newline, the arguments and a closing newline. For
    // "a.exe\n-q\n" (size 9), end is 5 and the arguments are substr(6, 9-5-2), that is "-q".
    if (end == std::string::npos || text.empty() || text.back() != '\n') {
        return false;
    }
    run.program = Wide(text.substr(0, end));
    run.arguments = Wide(text.substr(end + 1, text.size() - end - 2));
    return true;
}
