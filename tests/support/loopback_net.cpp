/*
 * Test doubles and probes for the network library on loopback. RecordingNotify logs the events and
 * bytes its connection delivers under one mutex and wakes waiters through a condition variable,
 * while its own receive lock and an unblock event let a test hold a connection inside OnReceive.
 * TestNet hands that single notify object to every connection, counts framings and keeps trace
 * lines. LoopbackTest wires the notify to its TestNet. The free functions count this process's
 * threads and handles and find an unused port.
 */
#include "tests/support/loopback_net.h"

#include "net/connection.h"
#include "net/unknown.h"
#include "net/winsock.h"
#include "tests/support/wait_until.h"

#include <tlhelp32.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>

// Manual-reset and created set, so receives pass freely until BlockReceive resets it.
RecordingNotify::RecordingNotify() : m_hUnblocked(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

RecordingNotify::~RecordingNotify()
{
    CloseHandle(m_hUnblocked);
}

void RecordingNotify::Note(const std::string& event)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Back-to-back receives collapse into one "receive" entry, but another event in between
        // starts a new one.
        if (event != "receive" || m_events.empty() || m_events.back() != "receive")
            m_events.push_back(event);
        // map::insert leaves an existing key alone, so each event keeps the thread that first
        // reported it.
        m_threads.insert({event, GetCurrentThreadId()});
    }
    // Waiters are woken only after the mutex is released, and each re-checks its own predicate.
    m_changed.notify_all();
}

void RecordingNotify::OnReceive(const BYTE* data, int length)
{
    // The receive lock is taken before anything else, so a second receive queues behind one that
    // is blocked or delayed.
    ScopedLock lock(m_csReceive);
    DWORD delay;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // This is set and waiters are woken before the block below, so WaitForReceiveEntered
        // returns while this thread is still held.
        m_bEntered = true;
        // The delay is read once per call, so a SetReceiveDelay made during a blocked receive
        // applies only to later receives.
        delay = m_dwDelay;
    }
    m_changed.notify_all();
    WaitForSingleObject(m_hUnblocked, INFINITE);
    if (delay)
        Sleep(delay);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        m_chunks.push_back(length);
    }
    Note("receive");
}

void RecordingNotify::OnAttach()
{
    Note("attach");
}

void RecordingNotify::OnConnected()
{
    // Stays -1 when no owner was set, as in a bare LoopbackFixture.
    m_lCountAtConnect = m_pOwner ? m_pOwner->m_lConnectedCount : -1;
    Note("connected");
}

void RecordingNotify::OnDisconnected()
{
    // The connection is given up before "disconnected" is noted, so a test woken by that event
    // finds it already released.
    SetConnection(nullptr);
    Note("disconnected");
}

void RecordingNotify::SetReceiveDelay(DWORD ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dwDelay = ms;
}

void RecordingNotify::BlockReceive()
{
    ResetEvent(m_hUnblocked);
}

void RecordingNotify::Unblock()
{
    SetEvent(m_hUnblocked);
}

bool RecordingNotify::WaitForBytes(size_t count, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                              [&] { return m_bytes.size() >= count; });
}

bool RecordingNotify::WaitForEvent(const std::string& event, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] {
        for (const std::string& seen : m_events) {
            if (seen == event)
                return true;
        }
        return false;
    });
}

bool RecordingNotify::WaitForReceiveEntered(DWORD timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return m_bEntered; });
}

std::string RecordingNotify::Bytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

std::vector<int> RecordingNotify::ChunkSizes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chunks;
}

DWORD RecordingNotify::ThreadOf(const std::string& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_threads.find(event);
    return found == m_threads.end() ? 0 : found->second;
}

std::vector<std::string> RecordingNotify::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

TestNet::TestNet(VNetNotify* notify) : m_pNotify(notify)
{
    // Each TestNet holds a reference of its own, released in the destructor.
    if (m_pNotify)
        AddRef(m_pNotify);
}

TestNet::~TestNet()
{
    if (m_pNotify)
        Release(m_pNotify);
}

void TestNet::Trace(const char* component, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the line at 1023 characters.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string line = std::string(component) + ": " + text;
    m_traces.Add(line);
    if (m_onTrace)
        m_onTrace(line);
}

VNetNotify* TestNet::CreateFraming()
{
    InterlockedIncrement(&m_nMade);
    if (m_onCreateFraming)
        m_onCreateFraming();
    // Every framing returned carries its own reference for the connection to release; with no
    // notify object, connections get null.
    if (m_pNotify)
        AddRef(m_pNotify);
    return m_pNotify;
}

std::vector<std::string> TestNet::Traces()
{
    return m_traces.Lines();
}

bool TestNet::Traced(const std::string& text)
{
    return m_traces.Has(text);
}

bool TestNet::WaitForNoConnections(DWORD timeout)
{
    return WaitUntil([this] { return m_lConnectedCount == 0 && GetConnectionCount() == 0; }, timeout, 5);
}

void LoopbackTest::SetUp()
{
    LoopbackFixture::SetUp();
    // After a failed ASSERT in the base SetUp, m_pNotify or m_pNet may still be null.
    if (HasFatalFailure())
        return;
    // OnConnected reads m_lConnectedCount through this pointer.
    m_pNotify->m_pOwner = m_pNet;
}

void LoopbackTest::TearDown()
{
    // A receive still stuck after BlockReceive must be let go first, or VNetExit in the base
    // TearDown would wait on it.
    m_pNotify->Unblock();
    LoopbackFixture::TearDown();
}

int CountThreads()
{
    // The snapshot lists threads of every process, so only those owned by this process are
    // counted; -1 when no snapshot can be taken.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

namespace {

struct SystemHandleEntry
{
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};

struct SystemHandleTable
{
    ULONG count;
    SystemHandleEntry entries[1];
};

typedef LONG(WINAPI* QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);
const ULONG kSystemHandleInformation = 16;
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

} // namespace

int CountHandles()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
        return static_cast<int>(count);
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    // The buffer starts at 1 MiB and doubles for as long as the query reports a length mismatch;
    // any other failure yields -1.
    std::vector<BYTE> buffer(1 << 20);
    ULONG needed = 0;
    LONG status;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                           &needed)) == kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return -1;
    const SystemHandleTable* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
    int own = 0;
    // The table covers every process, so only entries whose owner is this process are counted.
    for (ULONG i = 0; i < table->count; ++i) {
        if (table->entries[i].ownerPid == GetCurrentProcessId())
            ++own;
    }
    return own;
}

bool WaitForLiveObjects(LONG expected, DWORD timeout)
{
    return WaitUntil([expected] { return VUnknown::LiveObjects() == expected; }, timeout, 5);
}

int RefusingPort()
{
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    // Binding to port 0 lets the system pick a free port; closing the socket leaves that port with
    // no listener.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(probe);
    return ntohs(address.sin_port);
}
