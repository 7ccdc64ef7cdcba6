#ifndef TESTS_SETTINGS_STORED_SECRET_H
#define TESTS_SETTINGS_STORED_SECRET_H

#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include <string>

// The passphrase the registry tests install, and values stored encrypted with it.
const char kPassphrase[] = "Quenvaltrido";

// A stored value in the product's password format, without prefix.
inline std::wstring Encrypt(const std::string& clear, const char* passphrase = kPassphrase)
{
    std::string hex;
    CryptoPP::StringSource source(clear, true,
                                  new CryptoPP::LegacyEncryptorWithMAC(
                                      passphrase, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
    return std::wstring(hex.begin(), hex.end());
}

#endif
