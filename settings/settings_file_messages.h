#ifndef SETTINGS_SETTINGS_FILE_MESSAGES_H
#define SETTINGS_SETTINGS_FILE_MESSAGES_H

#include "settings/strings.h"

// The settings library's messages about settings files. Nothing in the program shows
// them: CXmlSettings reports failures by its results alone.
const int kSettingsFileMessageCount = 7;
extern const VString SettingsFileMessages[kSettingsFileMessageCount];

#endif
