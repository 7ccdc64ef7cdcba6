#ifndef UI_THREAD_H
#define UI_THREAD_H

#include <windows.h>

typedef UINT(__cdecl* AFX_THREADPROC)(void*);

// A worker thread started by AfxBeginThread. With m_bAutoDelete (the default) the object
// deletes itself, closing m_hThread, when the thread function returns: whoever must wait
// for the thread duplicates the handle while it knows the object is alive.
class CWinThread
{
public:
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // For a thread started suspended.
    DWORD ResumeThread();

    HANDLE m_hThread;
    UINT m_nThreadID;
    BOOL m_bAutoDelete;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, void*, int, UINT, DWORD);
    CWinThread(AFX_THREADPROC function, void* param);
    static unsigned __stdcall Start(void* self);

    AFX_THREADPROC m_pfnThreadProc;
    void* m_pThreadParams;
};

// Starts function(param) on a new thread with the given priority and stack size;
// CREATE_SUSPENDED in flags leaves it suspended. Null when the thread cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC function, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0);

#endif
