#ifndef TESTS_SUPPORT_SERVER_MUTEXES_H
#define TESTS_SUPPORT_SERVER_MUTEXES_H

#include <windows.h>

// The server's process as the monitor sees it: the product's two named mutexes,
// "GundraMutex" (the server's process exists) and "GundraRunMutex" (the server runs),
// held by a helper process (server_mutex_holder.exe) that this object starts and stops.
//
// The names are session-wide, and other tests probe them: give every test that uses them
// the CTest resource lock of orbenta_uses_server_names (tests/CMakeLists.txt).
class ServerMutexes
{
public:
    enum Which
    {
        kServer = 1, // "GundraMutex" only
        kRun = 2,    // "GundraRunMutex" only
        kBoth = 3
    };

    ServerMutexes() = default;
    // Release.
    ~ServerMutexes();

    ServerMutexes(const ServerMutexes&) = delete;
    ServerMutexes& operator=(const ServerMutexes&) = delete;

    // Starts a holder of the chosen mutexes and waits until they exist; a holder started
    // before is released first. False when they did not appear in time.
    bool Hold(Which which);
    // Stops the holder and waits until it has ended and the mutexes are gone; true then,
    // and when nothing was held.
    bool Release();

    // Whether a mutex of that name exists in this session.
    static bool Exists(const wchar_t* name);

private:
    HANDLE m_stop = nullptr;
    HANDLE m_process = nullptr;
    Which m_which = kBoth;
};

#endif
