/*
 * Checks DecryptSettingValue against stored vectors, each pairing a stored text and a passphrase
 * with the clear text it must yield. The vectors come from an included data file and run as one
 * parameterised test per vector, named by its name field. The damage tests take the vector named
 * NoPrefix and check that changed or null input gives an empty result.
 */
#include "settings/encrypted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncryptedCase
{
    const char* name;
    const wchar_t* stored;
    const wchar_t* passphrase;
    const wchar_t* clear;
};

const EncryptedCase kCases[] = {
#include "data/encrypted_values.inc"
};

class DecryptSettingValueTest : public testing::TestWithParam<EncryptedCase>
{
};

TEST_P(DecryptSettingValueTest, Decrypts)
{
    EXPECT_EQ(DecryptSettingValue(GetParam().stored, GetParam().passphrase), GetParam().clear);
}

// The name field becomes the test name, so each vector's name must be unique and made of
// characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(Vectors, DecryptSettingValueTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EncryptedCase>& info) {
                             return std::string(info.param.name);
                         });

const EncryptedCase& Vector(const std::string& name)
{
    for (const EncryptedCase& c : kCases) {
        if (name == c.name) {
            return c;
        }
    }
    // An unknown name throws, which fails the calling test rather than letting it run on the wrong
    // vector.
    throw std::invalid_argument(name);
}

// Every single changed digit must be caught by the MAC or the padding.
TEST(DecryptSettingValueDamageTest, EveryChangedDigitGivesEmpty)
{
    const EncryptedCase& good = Vector("NoPrefix");
    const std::wstring stored = good.stored;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::wstring damaged = stored;
        // Each position in turn is replaced by '7', or by '8' where it already holds '7', so every
        // character really changes.
        damaged[i] = damaged[i] == L'7' ? L'8' : L'7';
        EXPECT_EQ(DecryptSettingValue(damaged.c_str(), good.passphrase), L"") << i;
    }
}

TEST(DecryptSettingValueDamageTest, NullTextsGiveEmptyOrUseNoPassphrase)
{
    const EncryptedCase& good = Vector("NoPrefix");
    EXPECT_EQ(DecryptSettingValue(nullptr, good.passphrase), L"");
    // With no passphrase, this vector also decrypts to an empty text.
    EXPECT_EQ(DecryptSettingValue(good.stored, nullptr), L"");
}

} // namespace
