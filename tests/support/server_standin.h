#ifndef TESTS_SUPPORT_SERVER_STANDIN_H
#define TESTS_SUPPORT_SERVER_STANDIN_H

#include <windows.h>

#include <string>

// The server's executable for the Windows 9x cases: a stand-in (built as halvex.exe) that
// records the path it runs from and its arguments in "halvex-args.txt" beside itself and
// ends. This object copies it into a folder under the product's executable name and
// removes the copy and its record again when it goes.
class ServerStandIn
{
public:
    struct Run
    {
        std::wstring program;   // the full path the stand-in ran from
        std::wstring arguments; // its command line after the program's name, e.g. "-start -q"
    };

    // folder ends in a backslash, for instance Folder(ModulePath(nullptr)), the folder the
    // monitor's code takes as its own in a test program. A record left there is removed.
    explicit ServerStandIn(const std::wstring& folder);
    ~ServerStandIn();

    ServerStandIn(const ServerStandIn&) = delete;
    ServerStandIn& operator=(const ServerStandIn&) = delete;

    // Whether the copy is in place.
    bool Placed() const { return m_placed; }
    // The path of the copy.
    const std::wstring& Path() const { return m_path; }
    // Waits until the stand-in has run, hands over its record and removes it, so that the
    // next run can be awaited. False when no run was recorded in time.
    bool TakeRun(Run& run, DWORD timeoutMs = 20000);
    // Whether a run has been recorded and not taken yet.
    bool HasRun() const;

private:
    std::wstring m_path;
    std::wstring m_record;
    bool m_placed;
};

#endif
