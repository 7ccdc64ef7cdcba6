#ifndef NET_PLATFORM_H
#define NET_PLATFORM_H

#include <windows.h>
#include <winsock2.h>
#include <winsvc.h>

// Facts about the running system that come from outside the program. The real
// provider asks Windows; tests replace it to stand for systems Wine cannot be
// (Windows 9x, Win32s, a failing WinSock start, ...). Every such fact goes through here.
class VPlatform
{
public:
    virtual ~VPlatform() = default;

    // GetVersionExW with the structure as the caller prepared it: its size field says which
    // form it is. False when the system refuses it, as NT 4 before its sixth service pack
    // refuses the extended form.
    virtual bool VersionInfo(OSVERSIONINFOW* info);
    // GetVersion: the major version in the low byte, the top bit set on the Windows 9x
    // family and Win32s.
    virtual DWORD Version();
    // WSAStartup.
    virtual int WsaStartup(WORD version, WSADATA* data);
    // WSACleanup, the pair of WsaStartup: a provider that stands for another WinSock ends its own start.
    virtual int WsaCleanup();
    // RegCreateKeyExW: non-volatile, no class, no security attributes. Tests make it fail
    // for a key the user may not write.
    virtual LONG CreateRegistryKey(HKEY root, const wchar_t* path, REGSAM access, HKEY* key);
    // GetUserDefaultUILanguage, looked up in the loaded kernel32 (never loaded for it); 0
    // when the system lacks it.
    virtual LANGID UserDefaultUiLanguage();
    // VerifyVersionInfoA asked for the Terminal Server suite, with VerSetConditionMask and
    // it looked up in the loaded ntdll and kernel32; false when one is missing.
    virtual bool TerminalServerSuite();
    // GetSystemDirectoryW: the folder that holds gdi.exe, whose version resource names the
    // system's language where the user-interface language is unknown.
    virtual UINT SystemDirectory(wchar_t* buffer, UINT size);
    // gethostbyname: blocks for as long as the system's resolver takes, which nothing can
    // cut short.
    virtual hostent* ResolveHost(const char* name);
    // OpenSCManagerW on this computer's default database. Tests refuse full access, which
    // Wine grants every user.
    virtual SC_HANDLE OpenServiceManager(DWORD access);
};

// The provider in force.
VPlatform& Platform();

// Puts a test provider in force (nullptr brings back the real one) and returns the
// previous one. Not thread-safe: tests swap it while no other thread asks.
VPlatform* SetPlatform(VPlatform* provider);

#endif
