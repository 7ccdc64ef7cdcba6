#ifndef SETTINGS_PRODUCT_CONSTANTS_H
#define SETTINGS_PRODUCT_CONSTANTS_H

#include <windows.h>

// Ids of the product texts (registry key paths, service, mutex and executable names,
// default ports, product names). Ids without a name hold the empty text.
enum ProductConstantId
{
    PC_CLIENT_NAME = 1,
    PC_SERVER_NAME = 2,
    PC_CLIENT_NAME_ALT = 3,
    PC_KEY_SERVER = 4,
    PC_KEY_ADMIN = 5,
    PC_KEY_CLIENT = 6,
    PC_KEY_CTIMAIN = 7,
    PC_KEY_INSTALL = 8,
    PC_KEY_MULTILINE = 9,
    PC_KEY_DIRECTORY = 10,
    PC_KEY_DIRECTORY_ADMIN = 11,
    PC_DIRECTORY_NAME = 12,
    PC_COMPANY_NAME = 13,
    PC_WEB_ADDRESS = 14,
    PC_CONTACT_EMAIL = 15,
    PC_WEB_ADDRESS_2 = 16,
    PC_CONTACT_EMAIL_2 = 17,
    PC_SERVICE_NAME = 28,
    PC_SERVER_MUTEX = 29,
    PC_SERVER_RUN_MUTEX = 30,
    PC_ADMIN_PORT = 31,
    PC_SERVER_WINDOW = 32,
    PC_SERVER_EXE = 33,
    PC_OTHER_PORT = 34,
    PC_CLIENT_EXE = 35,
    PC_CLIENT_ADDIN = 36,
    PC_CLIENT_NAME_VERSION = 37,
    PC_LAST = 38
};

// The built-in values, used where no OEM customisation library answers. They are constant
// data, valid during static initialisation. Ids outside 0..38 give "".
const wchar_t* BuiltInProductConstant(int id);
// The built-in value in the ANSI code page, in a row per id that the next call for the
// same id overwrites (GUI thread only). "" when it does not fit in 200 bytes.
const char* BuiltInProductConstantA(int id);

DWORD BuiltInFeatures();
int BuiltInOemId();
COLORREF BuiltInColor(int index);

#endif
