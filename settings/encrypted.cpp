#include "settings/encrypted.h"

#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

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
    std::string key;
    if (utf8) {
        WideToUtf8(passphrase, key);
    } else {
        WideToAnsi(key, passphrase);
    }

    std::string clear;
    try {
        // The values are in the old password format; Crypto++'s DefaultDecryptorWithMAC
        // reads a newer one.
        CryptoPP::HexDecoder decoder(
            new CryptoPP::LegacyDecryptorWithMAC(key.c_str(), new CryptoPP::StringSink(clear), true));
        decoder.Put(reinterpret_cast<const CryptoPP::byte*>(hex.data()), hex.size());
        decoder.MessageEnd();
    } catch (...) {
        return result;
    }

    if (utf8) {
        Utf8ToWide(clear.c_str(), result);
    } else {
        AnsiToWide(result, clear.c_str());
    }
    return result;
}
