/*
 * Sets and reads the administration target of VLumbrixSettings, each call under m_targetLock. The
 * setters store the server, port and connection type and write them to the admin key under
 * HKEY_CURRENT_USER. The getters choose the host and port to connect to from the connection type.
 */
#include "settings/server_settings.h"

#include <wchar.h>

#include "settings/oem.h"

namespace {

const size_t kAdminServerChars = sizeof(VLumbrixSettings::adminServer) / sizeof(wchar_t);

} // namespace

int VLumbrixSettings::SetServer(const wchar_t* host, DWORD port)
{
    ScopedLock lock(m_targetLock);
    // A port of 0 keeps the stored port.
    if (port != 0)
        adminPort = port;
    wcsncpy(adminServer, host, kAdminServerChars - 1);
    adminServer[kAdminServerChars - 1] = L'\0';
    const wchar_t* adminKey = ProductConstant(PC_KEY_ADMIN);
    WriteRegString(L"Server", adminServer, HKEY_CURRENT_USER, adminKey);
    return WriteRegDWORD(L"AdminPort", adminPort, HKEY_CURRENT_USER, adminKey);
}

int VLumbrixSettings::SetConnectionType(int type)
{
    ScopedLock lock(m_targetLock);
    connectionType = type;
    WriteRegDWORD(L"ConnectionType", static_cast<DWORD>(type), HKEY_CURRENT_USER,
                  ProductConstant(PC_KEY_ADMIN));
    return 0;
}

VString VLumbrixSettings::GetConnectHost() const
{
    ScopedLock lock(m_targetLock);
    if (connectionType == ConnectionTypeLocal)
        return adminBindAddress[0] ? adminBindAddress : L"127.0.0.1";
    // The first token in the manner of wcstok: leading ";" are skipped.
    const wchar_t* token = adminServer + wcsspn(adminServer, L";");
    // For example ";;a;b" gives "a", while a server text made only of ";" is returned as it
    // stands.
    if (*token == L'\0')
        return adminServer;
    return VString(token, wcscspn(token, L";"));
}

DWORD VLumbrixSettings::GetConnectPort() const
{
    ScopedLock lock(m_targetLock);
    return connectionType == ConnectionTypeLocal ? serverAdminPort : adminPort;
}
