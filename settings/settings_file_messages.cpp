/*
 * Message texts for settings-file errors, indexed 0 to 6; the list fills all
 * kSettingsFileMessageCount entries.
 */
#include "settings/settings_file_messages.h"

const VString SettingsFileMessages[kSettingsFileMessageCount] = {
    L"Error: Unable to open ini file",
    L"Error: Unable to save ini file",
    L"Error: Unable to locate specified section",
    L"Error: Unable to locate specified key",
    L"Error: Unable to locate specified attribute",
    L"Warning: unknown extension",
    L"Warning: end string delimiter not found",
};
