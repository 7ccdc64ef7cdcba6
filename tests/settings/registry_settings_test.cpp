/*
 * Checks how VRegistrySettings binds to a key and reads numbers, texts and booleans from four
 * places: the policy twin and the ordinary Client key, each in the machine and the user hive. Each
 * case runs on ProductKeysTest, so it starts with no product keys, and it may have TestPlatform
 * refuse a key to stand for a user who may not write there. Every read returns a record holding
 * the value and the flags found, locked and lockReason. Winner and FlagsFrom work out from a
 * bitmask of places which place should supply the value and which flags follow, and the matrix
 * test checks every read against them.
 */
#include "settings/registry_settings.h"

#include <string>

#include "tests/settings/product_keys.h"

namespace {

// The four places a value can be read from, in the order the tests number them.
enum Place
{
    // Each enumerator doubles as a bit position: a place p is present in a mask when bit (1u << p)
    // is set, so the four places give masks 0 through 15.
    HklmTwin,
    HkcuTwin,
    HklmKey,
    HkcuKey,
    // PlaceCount is both the loop bound and the marker Winner returns when no searched place holds
    // the value.
    PlaceCount
};

// Twins and keys alternate between the hives, so the machine places are named one by one rather
// than taken as a range.
HKEY RootOf(Place place)
{
    return place == HklmTwin || place == HklmKey ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Twins live under kClientPolicyKey and ordinary keys under kClientKey. An empty sub gives the key
// itself; "Sub\Deeper" gives the key followed by "\Sub\Deeper".
std::wstring PathOf(Place place, const std::wstring& sub)
{
    std::wstring path = place == HklmTwin || place == HkcuTwin ? kClientPolicyKey : kClientKey;
    return sub.empty() ? path : path + L"\\" + sub;
}

// Which place a read takes its value from: the first that holds it, in this order.
Place Winner(unsigned present, bool perUser)
{
    // A machine-wide read never looks in the user hive. A per-user read still lets the machine
    // twin win, then tries the user twin and then the user key, and it skips the machine key
    // entirely. Example: mask 12 (HklmKey and HkcuKey) gives HkcuKey per user and HklmKey
    // machine-wide.
    static const Place kMachineOrder[] = {HklmTwin, HklmKey};
    static const Place kUserOrder[] = {HklmTwin, HkcuTwin, HkcuKey};
    if (perUser) {
        for (Place place : kUserOrder)
            if (present & (1u << place))
                return place;
    } else {
        for (Place place : kMachineOrder)
            if (present & (1u << place))
                return place;
    }
    // None of the searched bits is set, for example mask 4 (only HklmKey) on a per-user read. The
    // value counts as absent and the read's default applies.
    return PlaceCount;
}

// The three flags that every read record carries, as the tests expect them.
struct Expected
{
    bool locked;
    LONG lockReason;
    bool found;
};

// A value from either twin is found and locked with reason 2. Otherwise a machine-wide read from a
// key whose per-user copy can't be written is locked with reason 1, even when nothing was found.
// Per-user reads, and reads from writable keys, are unlocked.
Expected FlagsFrom(Place winner, bool perUser, bool writable)
{
    if (winner == HklmTwin || winner == HkcuTwin)
        return {true, 2, true};
    bool found = winner != PlaceCount;
    if (perUser || writable)
        return {false, 0, found};
    return {true, 1, found};
}

// All three record types are passed in as VRegistrySettingsValue, so one helper compares their
// flags.
void ExpectFlags(const Expected& expected, const VRegistrySettingsValue& record)
{
    EXPECT_EQ(expected.locked, record.locked);
    EXPECT_EQ(expected.lockReason, record.lockReason);
    EXPECT_EQ(expected.found, record.found);
}

struct MatrixCase
{
    const wchar_t* sub; // "" or the sub-key of a "Sub\Name" value name
    bool writable;      // the per-user copy of the key can be written
};

// Runs once per MatrixCase, each time over fresh, empty product keys.
class PrecedenceMatrix : public ProductKeysTest, public ::testing::WithParamInterface<MatrixCase>
{
protected:
    // Binds to the Client key and stores, for every combination of places, a value named
    // after the combination in exactly those places: DWORD 10 + place and text "p<place>".
    void Arrange()
    {
        // The refusal has to come before SetKeyPath, because binding is where write access is
        // probed. The assert below confirms that noWriteAccess follows the refusal.
        if (!GetParam().writable)
            m_platform.Refuse(HKEY_CURRENT_USER, kClientKey);
        m_settings.SetKeyPath(kClientKey);
        ASSERT_EQ(!GetParam().writable, m_settings.noWriteAccess);
        for (unsigned present = 0; present < (1u << PlaceCount); ++present)
            for (int place = 0; place < PlaceCount; ++place)
                if (present & (1u << place)) {
                    Place at = static_cast<Place>(place);
                    std::wstring path = PathOf(at, GetParam().sub);
                    std::wstring number = L"D" + std::to_wstring(present);
                    std::wstring text = L"S" + std::to_wstring(present);
                    PutDword(RootOf(at), path.c_str(), number.c_str(), 10 + place);
                    PutText(RootOf(at), path.c_str(), text.c_str(), L"p" + std::to_wstring(place));
                }
    }

    // The name a read asks for: with the sub-key in front.
    std::wstring NameOf(unsigned present, const wchar_t* kind) const
    {
        // kind is "D" or "S". With sub "Sub" and mask 5 the name is "Sub\D5", and the read must
        // find D5 under the Sub sub-key of each place.
        std::wstring name = kind + std::to_wstring(present);
        return *GetParam().sub ? std::wstring(GetParam().sub) + L"\\" + name : name;
    }

    VRegistrySettings m_settings;
};

TEST_P(PrecedenceMatrix, ValueAndFlagsComeFromTheFirstPlaceThatHoldsTheValue)
{
    Arrange();
    for (bool perUser : {false, true})
        for (unsigned present = 0; present < (1u << PlaceCount); ++present) {
            SCOPED_TRACE(testing::Message() << "perUser " << perUser << ", places 0x" << std::hex << present);
            // Example: mask 12 read per user wins at HkcuKey, so D12 gives 13 and S12 gives "p3".
            // Read machine-wide, the same mask gives 12 and "p2".
            Place winner = Winner(present, perUser);
            Expected flags = FlagsFrom(winner, perUser, GetParam().writable);

            VRegistrySettingsDWORD number =
                m_settings.ReadDWORD(NameOf(present, L"D").c_str(), 99, perUser, 0, 0);
            // 99 and "dflt" are the defaults passed in. A minimum and maximum of zero leave the
            // number unclamped.
            EXPECT_EQ(winner == PlaceCount ? 99u : 10u + winner, number.value);
            ExpectFlags(flags, number);

            VRegistrySettingsString text =
                m_settings.ReadString(NameOf(present, L"S").c_str(), L"dflt", perUser);
            EXPECT_EQ(winner == PlaceCount ? L"dflt" : L"p" + std::to_wstring(winner), text.text);
            ExpectFlags(flags, text);

            // Every stored D value is 10 or more, so a bool read is true exactly when some
            // searched place holds the value.
            VRegistrySettingsBool flag = m_settings.ReadBool(NameOf(present, L"D").c_str(), false, perUser);
            EXPECT_EQ(winner != PlaceCount, flag.value);
            ExpectFlags(flags, flag);
        }
}

// Covers no sub-key and sub-keys one and two levels deep, with the per-user copy both writable and
// refused.
INSTANTIATE_TEST_SUITE_P(Registry, PrecedenceMatrix,
                         ::testing::Values(MatrixCase{L"", true}, MatrixCase{L"", false},
                                           MatrixCase{L"Sub", true}, MatrixCase{L"Sub\\Deeper", false}));

using RegistrySettingsTest = ProductKeysTest;

TEST_F(RegistrySettingsTest, BindingDerivesThePolicyTwinFromASoftwarePath)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* twin;
    } cases[] = {
        {L"Software\\Velloran\\Orbenta3\\Client", L"Software\\Policies\\Velloran\\Orbenta3\\Client"},
        {L"SOFTWARE\\Velloran\\Orbenta3\\CtiMain", L"Software\\Policies\\Velloran\\Orbenta3\\CtiMain"},
        {L"SoftwareVelloranOrbenta3Test", L"Software\\PoliciesVelloranOrbenta3Test"},
        {L"VelloranOrbenta3Test\\Client", L""},
    };
    // The expected twin is "Software\Policies" followed by everything after the first eight
    // characters, which are matched without regard to case. A path with no separator after
    // "Software" still gets "\Policies" inserted, and a path that doesn't start with "Software"
    // gets an empty twin.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        VRegistrySettings settings;
        settings.SetKeyPath(c.path);
        EXPECT_EQ(c.path, settings.keyPath);
        EXPECT_EQ(c.twin, settings.policyKeyPath);
        DWORD probe = 0;
        // Binding creates the user-hive copy of the key and writes the RegCheck probe of 1 into
        // it.
        EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, c.path, L"RegCheck", probe));
        EXPECT_EQ(1u, probe);
    }
    // These two keys lie outside the product keys, so this test removes them itself.
    DeleteKeyTree(HKEY_CURRENT_USER, L"SoftwareVelloranOrbenta3Test");
    DeleteKeyTree(HKEY_CURRENT_USER, L"VelloranOrbenta3Test");
}

TEST_F(RegistrySettingsTest, AKeyWithoutTwinIsReadFromItsOwnPlaceOnly)
{
    const wchar_t path[] = L"VelloranOrbenta3Test\\Client";
    PutDword(HKEY_CURRENT_USER, path, L"Port", 5);
    VRegistrySettings settings;
    settings.SetKeyPath(path);
    // With no twin, only the key itself is searched. The per-user read finds the user-hive value,
    // and it is unlocked.
    VRegistrySettingsDWORD record = settings.ReadDWORD(L"Port", 1, true, 0, 0);
    EXPECT_EQ(5u, record.value);
    EXPECT_TRUE(record.found);
    EXPECT_FALSE(record.locked);
    DeleteKeyTree(HKEY_CURRENT_USER, L"VelloranOrbenta3Test");
}

TEST_F(RegistrySettingsTest, TheWriteProbeCreatesThePerUserKeyOnlyWhenAllowed)
{
    VRegistrySettings allowed;
    allowed.SetKeyPath(kCtiMainKey);
    DWORD probe = 0;
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kCtiMainKey, L"RegCheck", probe));
    EXPECT_EQ(1u, probe);
    EXPECT_FALSE(allowed.noWriteAccess);
    // The probe touches only the user hive, so no machine copy is created.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kCtiMainKey));

    // With the refusal in place, the probe's create fails: noWriteAccess is set and no key is left
    // behind.
    m_platform.Refuse(HKEY_CURRENT_USER, kClientKey);
    VRegistrySettings refused;
    refused.SetKeyPath(kClientKey);
    EXPECT_TRUE(refused.noWriteAccess);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kClientKey));
}

TEST_F(RegistrySettingsTest, WriteDwordGoesToTheHiveThatPerUserSelects)
{
    VRegistrySettings settings;
    settings.SetKeyPath(kClientKey);
    EXPECT_TRUE(settings.WriteDWORD(L"Machine", 3, false));
    EXPECT_TRUE(settings.WriteDWORD(L"User", 4, true));
    DWORD value = 0;
    EXPECT_TRUE(GetDword(HKEY_LOCAL_MACHINE, kClientKey, L"Machine", value));
    EXPECT_EQ(3u, value);
    EXPECT_TRUE(GetDword(HKEY_CURRENT_USER, kClientKey, L"User", value));
    EXPECT_EQ(4u, value);
    // Each write lands in one hive only and is not copied to the other.
    EXPECT_FALSE(GetDword(HKEY_CURRENT_USER, kClientKey, L"Machine", value));

    // A refusal added after binding still applies to later creates, so the next write through the
    // bound object reports false.
    m_platform.Refuse(HKEY_LOCAL_MACHINE, kClientKey);
    EXPECT_FALSE(settings.WriteDWORD(L"Refused", 5, false));
}

TEST_F(RegistrySettingsTest, NumbersOfAnotherTypeDoNotCount)
{
    const DWORD64 quad = 7;
    const DWORD pair[2] = {7, 7};
    const DWORD binary = 7;
    PutText(HKEY_LOCAL_MACHINE, kClientPolicyKey, L"TextInPolicy", L"5");
    PutDword(HKEY_LOCAL_MACHINE, kClientKey, L"TextInPolicy", 6);
    PutBytes(HKEY_LOCAL_MACHINE, kClientKey, L"Quad", &quad, sizeof(quad), REG_QWORD);
    PutBytes(HKEY_LOCAL_MACHINE, kClientKey, L"Binary", &binary, sizeof(binary), REG_BINARY);
    PutBytes(HKEY_LOCAL_MACHINE, kClientKey, L"LongDword", pair, sizeof(pair), REG_DWORD);
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"Text", L"7");
    VRegistrySettings settings;
    settings.SetKeyPath(kClientKey);

    // A text in the policy twin does not count as a number. The read falls through to the ordinary
    // DWORD 6, which is unlocked because it comes from there.
    VRegistrySettingsDWORD fallsThrough = settings.ReadDWORD(L"TextInPolicy", 1, false, 0, 0);
    EXPECT_EQ(6u, fallsThrough.value);
    ExpectFlags({false, 0, true}, fallsThrough);
    // Only a REG_DWORD of exactly four bytes counts. A QWORD, a four-byte REG_BINARY, an
    // eight-byte REG_DWORD and the text "7" all leave the default 1, with found false.
    for (const wchar_t* name : {L"Quad", L"Binary", L"LongDword", L"Text"}) {
        SCOPED_TRACE(testing::Message() << name);
        VRegistrySettingsDWORD record = settings.ReadDWORD(name, 1, false, 0, 0);
        EXPECT_EQ(1u, record.value);
        ExpectFlags({false, 0, false}, record);
    }
}

TEST_F(RegistrySettingsTest, TextsOfAnotherTypeOrTooLongDoNotCount)
{
    const wchar_t multi[] = L"a\0b\0";
    PutDword(HKEY_LOCAL_MACHINE, kClientPolicyKey, L"NumberInPolicy", 5);
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"NumberInPolicy", L"ordinary");
    PutDword(HKEY_LOCAL_MACHINE, kClientKey, L"Number", 5);
    PutBytes(HKEY_LOCAL_MACHINE, kClientKey, L"Multi", multi, sizeof(multi), REG_MULTI_SZ);
    // 1022 characters is the longest text that is accepted; 1023 counts as absent.
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"Longest", std::wstring(1022, L'x'));
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"TooLong", std::wstring(1023, L'x'));
    VRegistrySettings settings;
    settings.SetKeyPath(kClientKey);

    // Mirrors the number case: a DWORD in the twin is skipped, and the ordinary text is found
    // unlocked.
    VRegistrySettingsString fallsThrough = settings.ReadString(L"NumberInPolicy", nullptr, false);
    EXPECT_EQ(L"ordinary", fallsThrough.text);
    ExpectFlags({false, 0, true}, fallsThrough);
    // A DWORD, a REG_MULTI_SZ, a text that is too long and a missing value all give the default,
    // with found false.
    for (const wchar_t* name : {L"Number", L"Multi", L"TooLong", L"Absent"}) {
        SCOPED_TRACE(testing::Message() << name);
        VRegistrySettingsString record = settings.ReadString(name, L"dflt", false);
        EXPECT_EQ(L"dflt", record.text);
        EXPECT_FALSE(record.found);
    }
    // A null default reads as an empty text.
    EXPECT_EQ(L"", settings.ReadString(L"Absent", nullptr, false).text);
    VRegistrySettingsString longest = settings.ReadString(L"Longest", L"dflt", false);
    EXPECT_EQ(std::wstring(1022, L'x'), longest.text);
    EXPECT_TRUE(longest.found);
}

TEST_F(RegistrySettingsTest, ExpandableTextsAreExpanded)
{
    wchar_t systemRoot[MAX_PATH] = {};
    ASSERT_NE(0u, GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH));
    // An expansion beyond 1023 characters keeps the stored text.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORBENTA_LONG_TEST", std::wstring(600, L'y').c_str()));
    // Only REG_EXPAND_SZ values are expanded, in the twin as well as in the key. An unknown
    // variable stays as written. Two 600-character copies expand to 1200 characters, so the stored
    // text is kept. A REG_SZ keeps its percent signs.
    PutText(HKEY_LOCAL_MACHINE, kClientPolicyKey, L"Policy", L"%SystemRoot%\\p", REG_EXPAND_SZ);
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"Ordinary", L"%SystemRoot%\\o", REG_EXPAND_SZ);
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"Unknown", L"%OrbentaNoSuchVariable%", REG_EXPAND_SZ);
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"Huge", L"%ORBENTA_LONG_TEST%%ORBENTA_LONG_TEST%",
            REG_EXPAND_SZ);
    PutText(HKEY_LOCAL_MACHINE, kClientKey, L"Plain", L"%SystemRoot%", REG_SZ);
    VRegistrySettings settings;
    settings.SetKeyPath(kClientKey);

    struct Case
    {
        const wchar_t* name;
        std::wstring text;
        Expected flags;
    } cases[] = {
        {L"Policy", std::wstring(systemRoot) + L"\\p", {true, 2, true}},
        {L"Ordinary", std::wstring(systemRoot) + L"\\o", {false, 0, true}},
        {L"Unknown", L"%OrbentaNoSuchVariable%", {false, 0, true}},
        {L"Huge", L"%ORBENTA_LONG_TEST%%ORBENTA_LONG_TEST%", {false, 0, true}},
        {L"Plain", L"%SystemRoot%", {false, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        VRegistrySettingsString record = settings.ReadString(c.name, L"dflt", false);
        EXPECT_EQ(c.text, record.text);
        ExpectFlags(c.flags, record);
    }
    // Removes the variable so that later tests in this process don't see it.
    SetEnvironmentVariableW(L"ORBENTA_LONG_TEST", nullptr);
}

TEST_F(RegistrySettingsTest, NumbersAreClampedWhenALimitIsGiven)
{
    // When a limit is non-zero, the expected numbers follow min(max(value, minimum), maximum), and
    // the default is clamped too. So 7 in 0..2 gives 2, a missing value with default 5 in 0..2
    // gives 2, 1 in 3..10 gives 3, and 7 in 3..0 gives 0 because the maximum is applied last.
    // Limits of 0..0 leave 7 unchanged, and 0xFFFFFFFF in 0..2 gives 2, so the comparison is
    // unsigned.
    struct Case
    {
        bool stored;
        DWORD value;
        DWORD defaultValue;
        DWORD minimum;
        DWORD maximum;
        DWORD expected;
    } cases[] = {
        {true, 7, 1, 0, 2, 2},          {false, 0, 5, 0, 2, 2}, {true, 7, 1, 0, 0, 7},
        {true, 7, 1, 3, 0, 0},          {false, 0, 9, 3, 0, 0}, {true, 1, 1, 3, 10, 3},
        {true, 0xFFFFFFFF, 1, 0, 2, 2}, {true, 5, 1, 3, 10, 5},
    };
    VRegistrySettings settings;
    settings.SetKeyPath(kClientKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " " << c.value << ", default "
                                        << c.defaultValue << ", range " << c.minimum << ".." << c.maximum);
        if (c.stored)
            PutDword(HKEY_LOCAL_MACHINE, kClientKey, L"Clamped", c.value);
        else
            DeleteKeyTree(HKEY_LOCAL_MACHINE, kClientKey);
        VRegistrySettingsDWORD record =
            settings.ReadDWORD(L"Clamped", c.defaultValue, false, c.minimum, c.maximum);
        EXPECT_EQ(c.expected, record.value);
        EXPECT_EQ(c.stored, record.found);
    }
}

TEST_F(RegistrySettingsTest, ABoolIsTrueForAnyNonZeroNumber)
{
    PutDword(HKEY_CURRENT_USER, kClientKey, L"Two", 2);
    PutDword(HKEY_CURRENT_USER, kClientKey, L"Zero", 0);
    VRegistrySettings settings;
    settings.SetKeyPath(kClientKey);
    EXPECT_TRUE(settings.ReadBool(L"Two", false, true).value);
    // A stored zero is found and reads false even against a true default. A missing value keeps
    // the default.
    VRegistrySettingsBool zero = settings.ReadBool(L"Zero", true, true);
    EXPECT_FALSE(zero.value);
    EXPECT_TRUE(zero.found);
    EXPECT_TRUE(settings.ReadBool(L"Absent", true, true).value);
}

} // namespace
