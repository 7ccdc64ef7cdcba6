/*
 * Starts worker threads with _beginthreadex. AfxBeginThread allocates a CWinThread, creates the
 * thread suspended, records its handle and id, sets the priority, and resumes it unless the caller
 * asked for a suspended thread. Start runs the function on the new thread. It deletes the object
 * afterwards when m_bAutoDelete is set, and the destructor closes the handle.
 */
#include "ui/thread.h"

#include <process.h>

CWinThread::CWinThread(AFX_THREADPROC function, void* param)
    : m_hThread(nullptr), m_nThreadID(0), m_bAutoDelete(TRUE), m_pfnThreadProc(function),
      m_pThreadParams(param)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread) {
        ::CloseHandle(m_hThread);
    }
}

DWORD CWinThread::ResumeThread()
{
    return ::ResumeThread(m_hThread);
}

unsigned __stdcall CWinThread::Start(void* self)
{
    auto* thread = static_cast<CWinThread*>(self);
    const UINT result = thread->m_pfnThreadProc(thread->m_pThreadParams);
    // m_bAutoDelete is read only after the function returns, so it can still be changed while the
    // thread runs. Once deleted, the object and its handle are gone.
    if (thread->m_bAutoDelete) {
        delete thread;
    }
    return result;
}

CWinThread* AfxBeginThread(AFX_THREADPROC function, void* param, int priority, UINT stackSize, DWORD flags)
{
    auto* thread = new CWinThread(function, param);
    // Started suspended, so the object is complete before the thread can reach it.
    unsigned id = 0;
    const uintptr_t handle =
        _beginthreadex(nullptr, stackSize, CWinThread::Start, thread, CREATE_SUSPENDED, &id);
    // The thread was never created, so nothing else refers to the object and it can be deleted
    // here.
    if (handle == 0) {
        delete thread;
        return nullptr;
    }
    thread->m_hThread = reinterpret_cast<HANDLE>(handle);
    thread->m_nThreadID = id;
    ::SetThreadPriority(thread->m_hThread, priority);
    if (!(flags & CREATE_SUSPENDED)) {
        thread->ResumeThread();
    }
    return thread;
}
