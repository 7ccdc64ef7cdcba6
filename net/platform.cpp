#include "net/platform.h"

namespace {

VPlatform& RealPlatform()
{
    static VPlatform real;
    return real;
}

VPlatform* g_provider = nullptr;

} // namespace

bool VPlatform::GetVersion(OSVERSIONINFOEXW& info)
{
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != FALSE;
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

VPlatform& Platform()
{
    return g_provider ? *g_provider : RealPlatform();
}

VPlatform* SetPlatform(VPlatform* provider)
{
    VPlatform* previous = g_provider;
    g_provider = provider;
    return previous;
}
