#include "ui/app.h"

#include <windows.h>

// The monitor library's application object, theApp, is the one AfxWinMain drives.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    return AfxWinMain(instance, showCommand);
}
