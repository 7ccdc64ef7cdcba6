/*
 * Tests theApp.RestoreWindowPos and SaveWindowPos, which keep a dialog's top-left corner in two
 * registry values under kServerKey, named from the prefix plus Left and Top. The fixture creates
 * the status dialog and records its first rectangle, so every check also confirms that a restore
 * moves the dialog without resizing it. The desktop must be 1024 by 768, so the centred and edge
 * positions are fixed numbers. Looping tests delete the key at the start of each case, because all
 * cases share it.
 */
#include "monitor/app.h"

#include "res/resource.h"
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include "tests/settings/product_keys.h"

namespace {

const wchar_t kPrefix[] = L"Ravelk";

// The status dialog's template, on the 1024 by 768 desktop of the test session.
class WindowPositionTest : public ProductKeysTest
{
protected:
    void SetUp() override
    {
        ProductKeysTest::SetUp();
        ASSERT_TRUE(m_dialog.Create(IDD_STATUS));
        GetWindowRect(m_dialog.m_hWnd, &m_start);
        RECT desktop = {};
        GetWindowRect(GetDesktopWindow(), &desktop);
        ASSERT_EQ(desktop.right - desktop.left, 1024);
        ASSERT_EQ(desktop.bottom - desktop.top, 768);
    }

    POINT TopLeft() const
    {
        RECT rect = {};
        GetWindowRect(m_dialog.m_hWnd, &rect);
        EXPECT_EQ(rect.right - rect.left, Width());
        EXPECT_EQ(rect.bottom - rect.top, Height());
        return {rect.left, rect.top};
    }
    LONG Width() const { return m_start.right - m_start.left; }
    LONG Height() const { return m_start.bottom - m_start.top; }
    // Integer division rounds the halves down: a 300 by 200 dialog centres at (362, 284).
    POINT Centred() const { return {(1024 - Width()) / 2, (768 - Height()) / 2}; }

    CDialog m_dialog{IDD_STATUS};
    RECT m_start = {};
};

TEST_F(WindowPositionTest, ThePositionIsRestoredWhenItLiesOnTheDesktop)
{
    const DWORD absent = 0xFFFFFFFF;
    // A position is restored only when both values are stored and each lies from 1 to the desktop
    // size less 50: left 974 and top 718 pass, while 975, 719 and 0 fail. A negative left stored
    // as a DWORD is a huge unsigned value and fails too; every failing case centres the dialog.
    const struct
    {
        const char* name;
        DWORD left;
        DWORD top;
        bool placed;
    } cases[] = {
        {"100, 100", 100, 100, true},
        {"left 0", 0, 100, false},
        {"top 0", 100, 0, false},
        {"negative left", static_cast<DWORD>(-20), 100, false},
        {"right and bottom edges less 50", 974, 718, true},
        {"left past the width less 50", 975, 100, false},
        {"top past the height less 50", 100, 719, false},
        {"only the left edge stored", 100, absent, false},
        {"nothing stored", absent, absent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteKeyTree(HKEY_CURRENT_USER, kServerKey);
        // An unrelated value keeps the key in place, so these cases test missing values rather
        // than a missing key.
        PutDword(HKEY_CURRENT_USER, kServerKey, L"Other", 1);
        if (c.left != absent) {
            PutDword(HKEY_CURRENT_USER, kServerKey, L"RavelkLeft", c.left);
        }
        if (c.top != absent) {
            PutDword(HKEY_CURRENT_USER, kServerKey, L"RavelkTop", c.top);
        }
        // Moved away from every expected spot first, so a restore that does nothing cannot pass by
        // chance.
        SetWindowPos(m_dialog.m_hWnd, nullptr, 3, 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

        theApp.RestoreWindowPos(kPrefix, &m_dialog);
        const POINT expected =
            c.placed ? POINT{static_cast<LONG>(c.left), static_cast<LONG>(c.top)} : Centred();
        const POINT actual = TopLeft();
        EXPECT_EQ(actual.x, expected.x);
        EXPECT_EQ(actual.y, expected.y);
    }
}

TEST_F(WindowPositionTest, StoredNumbersAreTakenWhateverTheirType)
{
    // The same four bytes as the DWORD 120, stored as REG_BINARY; the reader must take them as a
    // number.
    const BYTE left[4] = {120, 0, 0, 0};
    PutBytes(HKEY_CURRENT_USER, kServerKey, L"RavelkLeft", left, sizeof(left), REG_BINARY);
    PutDword(HKEY_CURRENT_USER, kServerKey, L"RavelkTop", 80);
    theApp.RestoreWindowPos(kPrefix, &m_dialog);
    const POINT actual = TopLeft();
    EXPECT_EQ(actual.x, 120);
    EXPECT_EQ(actual.y, 80);

    // Without a key the window is centred.
    DeleteKeyTree(HKEY_CURRENT_USER, kServerKey);
    theApp.RestoreWindowPos(kPrefix, &m_dialog);
    const POINT centred = TopLeft();
    EXPECT_EQ(centred.x, Centred().x);
    EXPECT_EQ(centred.y, Centred().y);
}

TEST_F(WindowPositionTest, TheNormalPositionIsSavedAndRestored)
{
    // Hidden, normal and minimised all must save 123, 45, so a minimised dialog saves its normal
    // position and not the coordinates it has while minimised.
    for (int show : {SW_HIDE, SW_SHOWNORMAL, SW_MINIMIZE}) {
        SCOPED_TRACE(show);
        DeleteKeyTree(HKEY_CURRENT_USER, kServerKey);
        m_dialog.ShowWindow(SW_SHOWNORMAL);
        SetWindowPos(m_dialog.m_hWnd, nullptr, 123, 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_dialog.ShowWindow(show);

        theApp.SaveWindowPos(kPrefix, &m_dialog);
        DWORD left = 0;
        DWORD top = 0;
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kServerKey, L"RavelkLeft", left));
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kServerKey, L"RavelkTop", top));
        EXPECT_EQ(left, 123u);
        EXPECT_EQ(top, 45u);
    }

    m_dialog.ShowWindow(SW_SHOWNORMAL);
    // Moved away before the restore, so the check shows the saved values were read back.
    SetWindowPos(m_dialog.m_hWnd, nullptr, 500, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    theApp.RestoreWindowPos(kPrefix, &m_dialog);
    const POINT restored = TopLeft();
    EXPECT_EQ(restored.x, 123);
    EXPECT_EQ(restored.y, 45);
}

TEST_F(WindowPositionTest, NothingIsSavedWhereTheKeyCannotBeMade)
{
    m_platform.Refuse(HKEY_CURRENT_USER, kServerKey);
    theApp.SaveWindowPos(kPrefix, &m_dialog);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kServerKey));
}

} // namespace
