#ifndef SETTINGS_REGISTRY_ACCESS_H
#define SETTINGS_REGISTRY_ACCESS_H

#include <windows.h>

// The server product is 32-bit: machine-wide keys are opened in the 32-bit view, so that a
// 64-bit build sees and writes the same values as the product. Per-user keys are shared.
inline REGSAM ViewAccess(HKEY root, REGSAM access)
{
    return root == HKEY_LOCAL_MACHINE ? access | KEY_WOW64_32KEY : access;
}

#endif
