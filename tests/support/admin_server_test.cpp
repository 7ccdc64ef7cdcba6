// The stand-in for the server's admin port (admin_server.exe), read by the admin client
// itself: what it serves must be what the monitor can show.
#include "tests/support/served_statistics.h"

#include "admin/connection.h"
#include "admin/statistics.h"
#include "net/winsock.h"
#include "tests/support/loopback_net.h"
#include "tests/support/program_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Runs the admin client's own parser over a served document and copies the entries into a vector
// so tests can index them.
std::vector<ServiceStatEntry> Parse(const std::string& document)
{
    ServiceStatList list;
    list.ParseStatisticsXml(document);
    return std::vector<ServiceStatEntry>(list.begin(), list.end());
}

std::wstring Lower(std::wstring text)
{
    // Lowercased in place so that two display names differing only in letter case fall together in
    // the set below.
    CharLowerW(&text[0]);
    return text;
}

TEST(ServedStatisticsTest, EveryServiceReadsBackWithAUniqueNameAndCountsThatFit)
{
    // Zero services checks an empty document, eight the default, and a thousand a large one.
    for (int services : {0, 8, 1000}) {
        SCOPED_TRACE(services);
        ServedStatistics served(services);
        const std::vector<ServiceStatEntry> entries = Parse(served.NextDocument());
        ASSERT_EQ(static_cast<size_t>(services), entries.size());
        std::set<std::wstring> names;
        std::set<int> states;
        for (const ServiceStatEntry& entry : entries) {
            EXPECT_FALSE(entry.service.empty());
            names.insert(Lower(entry.serviceuiname));
            states.insert(entry.servicestate);
            const int active = std::stoi(entry.active);
            const int count = std::stoi(entry.count);
            EXPECT_LE(0, active);
            EXPECT_LE(active, count);
            EXPECT_LE(count, std::stoi(entry.licenses));
        }
        EXPECT_EQ(entries.size(), names.size()) << "display names must differ also in letter case";
        // The four states and the non-ASCII name at index 3 are only required once there are at
        // least eight services.
        if (services >= 8) {
            EXPECT_EQ((std::set<int>{0, 1, 2, 3}), states);
            EXPECT_EQ(L"Voice Mail Z\u00FCrich", entries[3].serviceuiname);
        }
    }
}

TEST(ServedStatisticsTest, CountsAndAStateMoveFromReplyToReply)
{
    ServedStatistics served(8);
    const std::vector<ServiceStatEntry> first = Parse(served.NextDocument());
    const std::vector<ServiceStatEntry> second = Parse(served.NextDocument());
    ASSERT_EQ(8u, second.size());
    // Two documents from one object must differ in the first service's active count.
    EXPECT_NE(first[0].active, second[0].active);
    std::set<int> voiceMailStates;
    for (int round = 0; round < 20; ++round)
        voiceMailStates.insert(Parse(served.NextDocument())[3].servicestate);
    // Over twenty further replies the fourth service's state takes exactly the values 1 and 2, no
    // other.
    EXPECT_EQ((std::set<int>{1, 2}), voiceMailStates);
}

// admin_server.exe as a child process with its standard input and output on pipes.
class ServerProcess
{
public:
    explicit ServerProcess(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE childInput = nullptr;
        HANDLE childOutput = nullptr;
        // The child reads childInput and writes childOutput; on failure the constructor returns
        // early and Started stays false.
        if (!CreatePipe(&childInput, &m_input, &inherit, 0) ||
            !CreatePipe(&m_output, &childOutput, &inherit, 0))
            return;
        // The test's own ends must not be inherited: if the child held the write end of its input,
        // closing m_input would never end its input and it would never stop.
        SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        // The program path is quoted in case it holds spaces; the buffer is writable because
        // CreateProcessW may change it.
        std::wstring commandLine = L"\"" + HostPath(ORBENTA_ADMIN_SERVER_PROGRAM) + L"\" " + arguments;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            m_process = process.hProcess;
            CloseHandle(process.hThread);
        }
        // The child's ends are closed here so that only the child holds them and the pipes break
        // once it ends.
        CloseHandle(childInput);
        CloseHandle(childOutput);
    }

    ~ServerProcess()
    {
        // Closing its input is what tells the server to stop; it gets 10 s before being
        // terminated.
        CloseInput();
        if (m_process) {
            if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_process, 1);
            CloseHandle(m_process);
        }
        if (m_output)
            CloseHandle(m_output);
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return m_process != nullptr; }

    // The next line of its output; false when none came within timeoutMs.
    bool ReadLine(std::string& line, DWORD timeoutMs)
    {
        line.clear();
        const DWORD start = GetTickCount();
        for (;;) {
            DWORD available = 0;
            char c = 0;
            DWORD read = 0;
            // Peeking first means a quiet pipe never blocks past the timeout; a broken pipe, as
            // after the child ends, returns false.
            if (!PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr))
                return false;
            if (available == 0) {
                // Unsigned subtraction of the tick counts stays right across their wraparound.
                if (GetTickCount() - start >= timeoutMs)
                    return false;
                Sleep(10);
                continue;
            }
            // One byte at a time, so nothing after the newline is taken from the pipe; a carriage
            // return is dropped.
            if (!ReadFile(m_output, &c, 1, &read, nullptr) || read != 1)
                return false;
            if (c == '\n')
                return true;
            if (c != '\r')
                line += c;
        }
    }

    bool Write(const std::string& text)
    {
        DWORD written = 0;
        return WriteFile(m_input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }

    void CloseInput()
    {
        if (m_input) {
            CloseHandle(m_input);
            m_input = nullptr;
        }
    }

    // The exit code once it has ended within timeoutMs; -1 otherwise.
    long WaitForExit(DWORD timeoutMs)
    {
        DWORD code = 0;
        // Also -1 when the exit code cannot be read.
        if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(m_process, &code))
            return -1;
        return static_cast<long>(code);
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_input = nullptr;
    HANDLE m_output = nullptr;
};

class AdminServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(StartWinsock(), 1); }
    void TearDown() override { StopWinsock(); }

    // Starts the server and reads the port it announces.
    int Start(ServerProcess& server)
    {
        std::string line;
        // The server's first line must be "port <n>"; any failure gives 0, which the tests treat
        // as not started.
        if (!server.Started() || !server.ReadLine(line, 20000) || line.compare(0, 5, "port ") != 0)
            return 0;
        return std::stoi(line.substr(5));
    }
};

TEST_F(AdminServerTest, AnswersVersionAndStatisticsTakesNewCountsAndEndsWithItsInput)
{
    ServerProcess server(L"--services 8 --version 5.0.12");
    const int port = Start(server);
    ASSERT_NE(0, port);

    // The connection is released only after TestNet has gone out of scope.
    VUserManagerConnection* client = new VUserManagerConnection();
    client->m_dwCallTimeout = 10000;
    {
        TestNet net(client);
        ASSERT_EQ(0, net.Connect(L"127.0.0.1", port, 0, nullptr, 0, 0));
        std::string line;
        // "connection opened" proves the server has accepted before any request is made.
        ASSERT_TRUE(server.ReadLine(line, 10000));
        EXPECT_EQ("connection opened", line);

        int value = -1;
        wchar_t version[kServerVersionTextSize] = {};
        wchar_t second[kServerVersionTextSize] = {};
        EXPECT_EQ(0, client->QueryServerVersion(&value, version, second));
        EXPECT_STREQ(L"5.0.12", version);

        ServiceStatList list;
        EXPECT_EQ(0, client->QueryStatistics(list));
        EXPECT_EQ(8u, list.size());

        ASSERT_TRUE(server.Write("services 1000\n"));
        // The new count holds from the first reply after the server has read the line.
        size_t size = 0;
        // Up to 50 tries 20 ms apart, stopping at the first reply that has the new count.
        for (int attempt = 0; attempt < 50 && size != 1000; ++attempt) {
            Sleep(20);
            ServiceStatList next;
            EXPECT_EQ(0, client->QueryStatistics(next));
            size = next.size();
        }
        EXPECT_EQ(1000u, size);
        // Ending the connection makes the server print "connection closed".
        EXPECT_EQ(0, net.VNetExit(nullptr));
        ASSERT_TRUE(server.ReadLine(line, 10000));
        EXPECT_EQ("connection closed", line);
    }
    Release(client);

    // The end of its input stops the server's loop within one poll, and it exits with 0.
    server.CloseInput();
    EXPECT_EQ(0, server.WaitForExit(10000));
}

TEST_F(AdminServerTest, RefusesABadPortOrCountWithUsage)
{
    for (const wchar_t* arguments :
         {L"--port 70000", L"--services -1", L"--services 12abc", L"--port", L"--color red"}) {
        SCOPED_TRACE(arguments);
        ServerProcess server(arguments);
        ASSERT_TRUE(server.Started());
        EXPECT_EQ(2, server.WaitForExit(10000));
    }
}

} // namespace
