#ifndef TESTS_SUPPORT_UNIX_PROCESS_H
#define TESTS_SUPPORT_UNIX_PROCESS_H

#include <windows.h>

#include <string>

// A Linux program that a test runs beside itself under Wine (Wine starts Unix executables
// through CreateProcess, without a handle to them), such as a SOCKS5 proxy or a TLS server
// on 127.0.0.1. It runs in a folder of its own below /tmp, with its output in out.log and
// err.log there. Stop, or the destructor, ends it and waits for it; should the test die
// first, the program still ends by itself after its lifetime.
class UnixProcess
{
public:
    UnixProcess();
    ~UnixProcess();

    UnixProcess(const UnixProcess&) = delete;
    UnixProcess& operator=(const UnixProcess&) = delete;

    // Runs one program, given as a /bin/sh command line, in the folder; false when it could
    // not be started.
    bool Start(const std::string& command, int lifetimeSeconds = 120);
    // Ends the program (TERM, then KILL after 5 s) and waits until it is gone; the folder
    // goes with it.
    void Stop();
    bool Running();

    // The folder as Linux sees it, and a file in it as Windows sees it.
    const std::string& Folder() const { return m_strFolder; }
    std::wstring WindowsPath(const std::string& name) const;
    // A file of the folder, whole; empty when it is missing.
    std::string ReadFile(const std::string& name) const;
    bool WriteFile(const std::string& name, const std::string& text) const;

    // Runs a /bin/sh command line to its end (at most timeout ms); false when it failed
    // or did not end in time.
    bool Run(const std::string& command, DWORD timeout = 30000);

private:
    int ReadPid() const;

    std::string m_strFolder;
    int m_nPid;
};

// Polls until something accepts connections on 127.0.0.1:port, at most timeout ms.
bool WaitForListening(int port, DWORD timeout);

#endif
