// A stand-in for the server's admin port, for running the monitor against it (scripts/run)
// and for measuring it (scripts/bench-monitor):
//   admin_server.exe [--port N] [--services N] [--version TEXT] [--time-refresh TITLE]
// It listens on 127.0.0.1 (port 0, the default, takes a free one) and prints "port <n>"
// once it does; it serves one connection at a time, answers request 7 with the version
// (default "5.0.12") and request 16 with the statistics of ServedStatistics (default 8
// services), and any other request with an empty reply. A line "services <n>" on its
// standard input changes the number of services from the next reply on; the end of its
// standard input ends it. With --time-refresh it measures the refresh of the dialog titled
// TITLE after every reply to request 16 (RefreshProbe) and prints "refresh ..." lines.

#include "tests/support/peer_codec.h"
#include "tests/support/refresh_probe.h"
#include "tests/support/served_statistics.h"

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint32_t kKindRequest = 2;
const uint32_t kKindReply = 3;
const uint32_t kReqServerVersion = 7;
const uint32_t kReqStatistics = 16;
const int kMaxServices = 100000;
// How often the serving loop looks at the stop flag while its sockets are quiet.
const long kPollMicroseconds = 100000;

std::atomic<bool> g_stop(false);
std::atomic<int> g_services(8);

struct Options
{
    int port = 0;
    std::wstring version = L"5.0.12";
    std::wstring probeTitle;
};

// A whole decimal number from first to last; false for anything else.
bool ParseNumber(const wchar_t* text, int last, int& value)
{
    wchar_t* end = nullptr;
    const long number = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || number < 0 || number > last)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        const std::wstring name = argv[i];
        const wchar_t* value = argv[i + 1];
        int services = 0;
        if (name == L"--port") {
            if (!ParseNumber(value, 65535, options.port))
                return false;
        } else if (name == L"--services") {
            if (!ParseNumber(value, kMaxServices, services))
                return false;
            g_services = services;
        } else if (name == L"--version") {
            options.version = value;
        } else if (name == L"--time-refresh") {
            options.probeTitle = value;
        } else {
            return false;
        }
    }
    return true;
}

// Reads standard input line by line until it ends, then sets the stop flag.
void WatchInput()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        for (DWORD i = 0; i < read; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < sizeof(buffer))
                    line += buffer[i];
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            int services = 0;
            char extra = 0;
            if (std::sscanf(line.c_str(), "services %d%c", &services, &extra) == 1 && services >= 0 &&
                services <= kMaxServices)
                g_services = services;
            else
                std::fprintf(stderr, "admin_server: ignored input line \"%s\"\n", line.c_str());
            line.clear();
        }
    }
    g_stop = true;
}

std::string WideParam(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    bytes.append(2, '\0');
    return bytes;
}

bool SendAll(SOCKET socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

class Server
{
public:
    explicit Server(const Options& options) : m_options(options), m_statistics(g_services)
    {
        if (!options.probeTitle.empty())
            m_probe.reset(new RefreshProbe(options.probeTitle));
    }

    // Serves until the stop flag is set.
    void Serve(SOCKET listener)
    {
        SOCKET client = INVALID_SOCKET;
        PeerFrameDecoder decoder;
        std::vector<char> buffer(65536);
        while (!g_stop) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client == INVALID_SOCKET ? listener : client, &readable);
            timeval wait = {0, kPollMicroseconds};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
                continue;
            if (client == INVALID_SOCKET) {
                client = accept(listener, nullptr, nullptr);
                if (client != INVALID_SOCKET) {
                    decoder = PeerFrameDecoder();
                    Say("connection opened");
                }
                continue;
            }
            const int n = recv(client, buffer.data(), static_cast<int>(buffer.size()), 0);
            std::vector<PeerMessage> messages;
            if (n > 0)
                decoder.Feed(buffer.data(), static_cast<size_t>(n), messages);
            bool open = n > 0;
            for (const PeerMessage& message : messages)
                open = open && Answer(client, message);
            if (!open) {
                closesocket(client);
                client = INVALID_SOCKET;
                Say("connection closed");
            }
        }
        if (client != INVALID_SOCKET)
            closesocket(client);
    }

private:
    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    bool Answer(SOCKET client, const PeerMessage& request)
    {
        if (request.kind != kKindRequest)
            return true;
        LARGE_INTEGER arrival;
        QueryPerformanceCounter(&arrival);
        PeerMessage reply = request;
        reply.kind = kKindReply;
        reply.params.clear();
        int services = 0;
        if (request.callId == kReqServerVersion) {
            reply.params = {PeerInt(0), PeerInt(0), WideParam(m_options.version), WideParam(L"stand-in")};
        } else if (request.callId == kReqStatistics) {
            services = g_services;
            m_statistics.SetServices(services);
            reply.params = {PeerInt(0), m_statistics.NextDocument() + '\0'};
        }
        if (m_probe && request.callId != kReqStatistics)
            m_probe->OtherRequest();
        if (!SendAll(client, EncodePeerFrame(reply)))
            return false;
        if (m_probe && request.callId == kReqStatistics)
            m_probe->ReplySent(arrival.QuadPart, services);
        return true;
    }

    const Options& m_options;
    ServedStatistics m_statistics;
    std::unique_ptr<RefreshProbe> m_probe;
};

SOCKET Listen(int& port)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    int size = sizeof(address);
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener != INVALID_SOCKET)
            closesocket(listener);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: admin_server [--port N] [--services N] [--version TEXT] "
                             "[--time-refresh TITLE]\n");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::fprintf(stderr, "admin_server: WinSock did not start\n");
        return 1;
    }
    int port = options.port;
    const SOCKET listener = Listen(port);
    if (listener == INVALID_SOCKET) {
        std::fprintf(stderr, "admin_server: cannot listen on 127.0.0.1:%d (error %d)\n", options.port,
                     WSAGetLastError());
        WSACleanup();
        return 1;
    }
    std::printf("port %d\n", port);
    std::fflush(stdout);

    // The watcher blocks in its read until the input ends, which is also what stops the
    // server; it is left to the process's end.
    std::thread(WatchInput).detach();
    {
        Server server(options);
        server.Serve(listener);
    }
    closesocket(listener);
    WSACleanup();
    return 0;
}
