#ifndef TESTS_SUPPORT_GUI_DRIVER_H
#define TESTS_SUPPORT_GUI_DRIVER_H

#include <windows.h>

#include <functional>

// Driving windows under Wine and Xvfb as a user would: this thread's messages dispatched
// while waiting, and real mouse and keyboard input through SendInput.

// Dispatches this thread's messages until done() holds or timeoutMs passed; true when
// done() held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
// Dispatches this thread's messages for ms milliseconds.
void PumpFor(DWORD ms);

// Screen coordinates of a window's centre.
POINT CenterOf(HWND window);
void MoveMouseTo(POINT screen);
// Moves there, then presses and releases the left or right button.
void ClickAt(POINT screen, bool rightButton = false);
// The halves of a click, for a drag: press at one point, release at another.
void PressButton(POINT screen, bool rightButton = false);
void ReleaseButton(POINT screen, bool rightButton = false);
void PressKey(WORD virtualKey);

#endif
