// Writes the encrypted-value vectors of settings_encrypted_tests. Built and run by hand on
// Linux against the system's Crypto++ (Debian's libcrypto++-dev):
//   g++ -std=c++17 make_vectors.cpp -lcryptopp -o make_vectors
//   ./make_vectors > ../data/encrypted_values.inc
// Stored values use the old password format of LegacyEncryptorWithMAC (DES-EDE2, SHA-1,
// HMAC-SHA1) written as hexadecimal text.

#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Narrow forms of a text given as code points: one byte per character, or UTF-8.
std::string Latin1(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string Utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

template <class Encryptor> std::string Encrypt(const std::string& passphrase, const std::string& plain)
{
    std::string hex;
    Encryptor encryptor(passphrase.c_str(), new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex)));
    encryptor.Put(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
    encryptor.MessageEnd();
    return hex;
}

// A wide literal for C++: printable ASCII as it is, everything else as a universal
// character name.
std::string WideLiteral(const std::u32string& text)
{
    std::string out = "L\"";
    for (char32_t c : text) {
        char buffer[16];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            std::snprintf(buffer, sizeof(buffer), "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            std::snprintf(buffer, sizeof(buffer), "\\U%08X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out + "\"";
}

std::u32string Widen(const std::string& ascii)
{
    return std::u32string(ascii.begin(), ascii.end());
}

void Row(const char* name, const std::u32string& stored, const std::u32string& passphrase,
         const std::u32string& expected)
{
    std::printf("    {\"%s\", %s, %s, %s},\n", name, WideLiteral(stored).c_str(),
                WideLiteral(passphrase).c_str(), WideLiteral(expected).c_str());
}

std::u32string UpToNul(const std::u32string& text)
{
    return text.substr(0, text.find(U'\0'));
}

} // namespace

int main()
{
    using CryptoPP::DefaultEncryptorWithMAC;
    using CryptoPP::LegacyEncryptorWithMAC;

    const std::u32string passphrase = U"Tarvimolendo";
    const std::u32string otherPassphrase = U"Tarvimolendi";
    const std::u32string passphraseLatin1 = U"T\u00E4rvimolendo";

    const std::u32string plain = U"Secret-42";
    const std::u32string latin1Plain = U"Gr\u00FC\u00DF Gott \u00FF";
    const std::u32string utf8Plain = U"Gr\u00FC\u00DFe \u20AC \u0416 \U0001F600";
    const std::u32string nulPlain = std::u32string(U"abc") + U'\0' + U"def";

    const std::string hex = Encrypt<LegacyEncryptorWithMAC>(Latin1(passphrase), Latin1(plain));
    std::string lowerHex = hex;
    for (char& c : lowerHex) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string changedDigit = hex;
    changedDigit[hex.size() / 2] = changedDigit[hex.size() / 2] == '0' ? '1' : '0';

    std::printf("// Written by tests/settings/tools/make_vectors.cpp; do not edit.\n");
    std::printf("// name, stored value, passphrase, expected clear text\n");
    Row("NoPrefix", Widen(hex), passphrase, plain);
    Row("LowerCaseDigits", Widen(lowerHex), passphrase, plain);
    Row("HashPrefix", U"#" + Widen(hex), passphrase, plain);
    Row("HashLatin1", U"#" + Widen(Encrypt<LegacyEncryptorWithMAC>(Latin1(passphrase), Latin1(latin1Plain))),
        passphrase, latin1Plain);
    Row("HashLatin1Passphrase",
        U"#" + Widen(Encrypt<LegacyEncryptorWithMAC>(Latin1(passphraseLatin1), Latin1(plain))),
        passphraseLatin1, plain);
    Row("DollarUtf8", U"$" + Widen(Encrypt<LegacyEncryptorWithMAC>(Utf8(passphrase), Utf8(utf8Plain))),
        passphrase, utf8Plain);
    Row("DollarUtf8Passphrase",
        U"$" + Widen(Encrypt<LegacyEncryptorWithMAC>(Utf8(passphraseLatin1), Utf8(utf8Plain))),
        passphraseLatin1, utf8Plain);
    // Clear text that is not UTF-8 still converts, with U+FFFD in place of each bad sequence.
    Row("DollarMalformedUtf8",
        U"$" + Widen(Encrypt<LegacyEncryptorWithMAC>(Latin1(passphrase), Latin1(latin1Plain))), passphrase,
        U"Gr\uFFFD\uFFFD Gott \uFFFD");
    Row("EndsAtNul", Widen(Encrypt<LegacyEncryptorWithMAC>(Latin1(passphrase), Latin1(nulPlain))), passphrase,
        UpToNul(nulPlain));
    Row("EmptyClearText", Widen(Encrypt<LegacyEncryptorWithMAC>(Latin1(passphrase), "")), passphrase, U"");
    Row("ChangedDigit", Widen(changedDigit), passphrase, U"");
    Row("WrongPassphrase", Widen(hex), otherPassphrase, U"");
    Row("Truncated", Widen(hex.substr(0, hex.size() - 16)), passphrase, U"");
    Row("TruncatedToHalfByte", Widen(hex.substr(0, hex.size() - 1)), passphrase, U"");
    Row("NewerDefaultFormat", Widen(Encrypt<DefaultEncryptorWithMAC>(Latin1(passphrase), Latin1(plain))),
        passphrase, U"");
    Row("NotEncrypted", U"Secret-42", passphrase, U"");
    Row("HashAlone", U"#", passphrase, U"");
    Row("DollarAlone", U"$", passphrase, U"");
    Row("Empty", U"", passphrase, U"");
    return 0;
}
