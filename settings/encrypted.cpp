#include "settings/encrypted.h"

#include "settings/wipe.h"

#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include <cwchar>

namespace {

// Runs the decryptor over the hexadecimal text into clear; false when it throws (a wrong
// passphrase, a MAC that does not match, too few bytes, a decoding error).
bool Decrypt(const std::string& hex, const std::string& key, std::string& clear)
{
    try {
        // The values are in the old password format; Crypto++'s DefaultDecryptorWithMAC
        // reads a newer one.
        CryptoPP::HexDecoder decoder(
            new CryptoPP::LegacyDecryptorWithMAC(key.c_str(), new CryptoPP::StringSink(clear), true));
        decoder.Put(reinterpret_cast<const CryptoPP::byte*>(hex.data()), hex.size());
        decoder.MessageEnd();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

VString DecryptSettingValue(const wchar_t* text, const wchar_t* passphrase)
{
    VString result;
    if (!text || !*text) {
        return result;
    }
    const bool utf8 = text[0] == L'$';
    const wchar_t* digits = (text[0] == L'#' || utf8) ? text + 1 : text;

    std::string hex;
    WideToAnsi(hex, digits);
    // The passphrase and the clear text get all their room up front: a string that grows
    // gives its old buffer back unwiped. A UTF-16 unit takes at most 3 bytes of UTF-8, and
    // the clear text is shorter than the encrypted bytes.
    std::string key;
    std::string clear;
    clear.reserve(hex.size() / 2 + 1);
    if (utf8) {
        key.reserve(3 * (passphrase ? std::wcslen(passphrase) : 0) + 1);
        WideToUtf8(passphrase, key);
    } else {
        WideToAnsi(key, passphrase);
    }

    // A MAC that does not match is found only at the end, when the clear text has already
    // been written: it is wiped like any other.
    if (Decrypt(hex, key, clear)) {
        if (utf8) {
            Utf8ToWide(clear.c_str(), result);
        } else {
            AnsiToWide(result, clear.c_str());
        }
    }
    WipeText(key);
    WipeText(clear);
    return result;
}
