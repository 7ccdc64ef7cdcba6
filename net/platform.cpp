/*
 * Routes each outside fact through a VPlatform whose virtual methods forward to one Windows or
 * WinSock call each. Platform() hands back the provider set by SetPlatform, or otherwise a real
 * VPlatform built on first use. A test subclass installed with SetPlatform can therefore override
 * any method for every caller that asks through Platform().
 */
#include "net/platform.h"

namespace {

VPlatform& RealPlatform()
{
    // A function-local static is constructed on the first call, so the real provider exists
    // without any setup step.
    static VPlatform real;
    return real;
}

// Null means the real provider is in force.
VPlatform* g_provider = nullptr;

} // namespace

bool VPlatform::VersionInfo(OSVERSIONINFOW* info)
{
    return GetVersionExW(info) != FALSE;
}

DWORD VPlatform::Version()
{
    return GetVersion();
}

int VPlatform::WsaStartup(WORD version, WSADATA* data)
{
    return WSAStartup(version, data);
}

int VPlatform::WsaCleanup()
{
    return WSACleanup();
}

LONG VPlatform::CreateRegistryKey(HKEY root, const wchar_t* path, REGSAM access, HKEY* key)
{
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}

LANGID VPlatform::UserDefaultUiLanguage()
{
    using Function = LANGID(WINAPI*)();
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Converting through void* gives the function-pointer type; a missing export yields null, and
    // the method then returns 0.
    auto function = kernel ? reinterpret_cast<Function>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "GetUserDefaultUILanguage")))
                           : nullptr;
    return function ? function() : 0;
}

bool VPlatform::TerminalServerSuite()
{
    using SetMask = ULONGLONG(WINAPI*)(ULONGLONG, DWORD, BYTE);
    using Verify = BOOL(WINAPI*)(OSVERSIONINFOEXA*, DWORD, DWORDLONG);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    if (!ntdll || !kernel) {
        return false;
    }
    auto setMask =
        reinterpret_cast<SetMask>(reinterpret_cast<void*>(GetProcAddress(ntdll, "VerSetConditionMask")));
    auto verify =
        reinterpret_cast<Verify>(reinterpret_cast<void*>(GetProcAddress(kernel, "VerifyVersionInfoA")));
    if (!setMask || !verify) {
        return false;
    }
    // The structure is zeroed and sized, and only its suite mask is set, since the condition mask
    // compares the suite field alone.
    OSVERSIONINFOEXA query = {};
    query.dwOSVersionInfoSize = sizeof(query);
    query.wSuiteMask = VER_SUITE_TERMINAL;
    // The mask built from 0 with VER_AND on VER_SUITENAME requires every suite bit given, here
    // only the Terminal Server bit.
    return verify(&query, VER_SUITENAME, setMask(0, VER_SUITENAME, VER_AND)) != FALSE;
}

UINT VPlatform::SystemDirectory(wchar_t* buffer, UINT size)
{
    return GetSystemDirectoryW(buffer, size);
}

hostent* VPlatform::ResolveHost(const char* name)
{
    return gethostbyname(name);
}

SC_HANDLE VPlatform::OpenServiceManager(DWORD access)
{
    return OpenSCManagerW(nullptr, nullptr, access);
}

VPlatform& Platform()
{
    return g_provider ? *g_provider : RealPlatform();
}

VPlatform* SetPlatform(VPlatform* provider)
{
    // Returning the previous provider lets a test put it back when it is done.
    VPlatform* previous = g_provider;
    g_provider = provider;
    return previous;
}
