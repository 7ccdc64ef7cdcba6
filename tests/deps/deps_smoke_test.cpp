// The cross-built dependencies link and work in the Windows build.
#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <tinyxml/tinyxml.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// Parses through operator>>, the stream path, then checks that the root's first entry child and
// its attribute come back.
TEST(Dependencies, TinyXmlParsesFromAStream)
{
    std::istringstream in("<statistics><entry service=\"tapi\" active=\"3\"/></statistics>");
    TiXmlDocument doc;
    in >> doc;
    ASSERT_FALSE(doc.Error());
    const TiXmlElement* entry = doc.RootElement()->FirstChildElement("entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->Attribute("service"), "tapi");
}

// Each filter owns the one attached to it, so the chains are released by their sources. Encryption
// with a passphrase and MAC runs into hex and back, and the last check shows the encoder emits
// only uppercase hex digits.
TEST(Dependencies, CryptoppLegacyFormatRoundTrips)
{
    const std::string passphrase = "test passphrase";
    const std::string clear = "secret value";
    std::string hex;
    CryptoPP::StringSource(clear, true,
                           new CryptoPP::LegacyEncryptorWithMAC(passphrase.c_str(),
                                                                new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
    std::string back;
    CryptoPP::StringSource(hex, true,
                           new CryptoPP::HexDecoder(new CryptoPP::LegacyDecryptorWithMAC(
                               passphrase.c_str(), new CryptoPP::StringSink(back))));
    EXPECT_EQ(back, clear);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}
