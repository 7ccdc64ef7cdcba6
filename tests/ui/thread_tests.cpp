/*
 * Tests that AfxBeginThread runs a function on a new thread with the given parameter and priority,
 * and that the thread object is cleaned up as its flags say. Worker records its thread id and
 * priority into a WorkerRun. It then blocks on a manual-reset event, so the test decides when the
 * thread ends, and returns 42 as its exit code. The first test starts suspended with auto-delete
 * off to read the object after exit; the second leaves auto-delete on and waits on a duplicated
 * handle.
 */
#include "ui/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct WorkerRun
{
    std::atomic<DWORD> threadId{0};
    // Starts at an error value that no real priority reading returns, so an unset field cannot
    // pass.
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    std::atomic<bool> ran{false};
    // Manual reset and initially unsignalled: Worker blocks until the test calls SetEvent.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~WorkerRun() { CloseHandle(release); }
};

UINT __cdecl Worker(void* param)
{
    auto* run = static_cast<WorkerRun*>(param);
    run->threadId = GetCurrentThreadId();
    run->priority = GetThreadPriority(GetCurrentThread());
    run->ran = true;
    // The 5 s bound keeps a thread from blocking forever when a test stops before SetEvent.
    WaitForSingleObject(run->release, 5000);
    return 42;
}

TEST(WorkerThreadTest, RunsTheFunctionWithItsParameterAndPriority)
{
    WorkerRun run;
    CWinThread* thread = AfxBeginThread(Worker, &run, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // With auto-delete off, the object and m_hThread outlive the thread, so the exit code can be
    // read before the explicit delete.
    thread->m_bAutoDelete = FALSE;
    // Gives a running thread time to set ran; still false shows CREATE_SUSPENDED held it back.
    Sleep(50);
    EXPECT_FALSE(run.ran);

    thread->ResumeThread();
    SetEvent(run.release);
    ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(run.threadId, thread->m_nThreadID);
    EXPECT_NE(run.threadId, GetCurrentThreadId());
    EXPECT_EQ(run.priority, THREAD_PRIORITY_BELOW_NORMAL);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
    EXPECT_EQ(code, 42u);
    delete thread;
}

TEST(WorkerThreadTest, DeletesItselfAndClosesItsHandleWhenDone)
{
    WorkerRun run;
    CWinThread* thread = AfxBeginThread(Worker, &run);
    ASSERT_NE(thread, nullptr);
    // The object is alive while the worker waits: take a handle of our own.
    HANDLE own = nullptr;
    const HANDLE original = thread->m_hThread;
    // Only SYNCHRONIZE is needed to wait; the duplicate stays valid after the object deletes
    // itself and closes the original.
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0));

    SetEvent(run.release);
    ASSERT_EQ(WaitForSingleObject(own, 5000), WAIT_OBJECT_0);
    DWORD flags = 0;
    // Failing on the original handle shows the self-deleting object closed it.
    EXPECT_FALSE(GetHandleInformation(original, &flags));
    CloseHandle(own);
}

} // namespace
