// Temporary copies of the passphrase and of decrypted text are wiped before their memory
// goes back. This program's operator delete looks at every block given back while a test
// watches: none may still hold a secret. (Copies short enough to live inside a string
// object itself, on the stack, are wiped too but cannot be seen this way.)
#include "settings/encrypted.h"
#include "settings/server_settings.h"
#include "settings/wipe.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tests/settings/product_keys.h"
#include "tests/settings/stored_secret.h"

namespace {

const size_t kMaxSecrets = 16;
const size_t kMaxSecretBytes = 128;

// The byte patterns looked for; filled before watching starts, so that looking allocates
// nothing.
struct Secret
{
    unsigned char bytes[kMaxSecretBytes];
    size_t size;
};
Secret g_secrets[kMaxSecrets];
size_t g_nSecrets = 0;
volatile bool g_watching = false;
volatile int g_found = 0;

bool Holds(const unsigned char* block, size_t size, const Secret& secret)
{
    for (size_t i = 0; i + secret.size <= size; ++i) {
        if (std::memcmp(block + i, secret.bytes, secret.size) == 0)
            return true;
    }
    return false;
}

void Inspect(void* block)
{
    if (!g_watching || !block)
        return;
    size_t size = _msize(block);
    for (size_t i = 0; i < g_nSecrets; ++i) {
        if (Holds(static_cast<const unsigned char*>(block), size, g_secrets[i]))
            ++g_found;
    }
}

void AddSecret(const void* bytes, size_t size)
{
    ASSERT_LT(g_nSecrets, kMaxSecrets);
    ASSERT_LE(size, kMaxSecretBytes);
    std::memcpy(g_secrets[g_nSecrets].bytes, bytes, size);
    g_secrets[g_nSecrets].size = size;
    ++g_nSecrets;
}

// A text looked for narrow and as UTF-16.
void AddSecret(const std::string& text)
{
    AddSecret(text.data(), text.size());
    std::wstring wide(text.begin(), text.end());
    AddSecret(wide.data(), wide.size() * sizeof(wchar_t));
}

// Watches the blocks given back while it lives; Found counts those that held a secret.
class Watch
{
public:
    Watch()
    {
        g_found = 0;
        g_watching = true;
    }
    ~Watch() { Stop(); }
    int Found()
    {
        Stop();
        return g_found;
    }

private:
    void Stop()
    {
        g_watching = false;
        g_nSecrets = 0;
    }
};

// Long enough that no string keeps it inside itself.
const std::string kClear = "a password long enough for the heap";

// The stored text with the last digit of its MAC changed.
std::wstring WithDamagedMac(std::wstring stored)
{
    stored.back() = stored.back() == L'0' ? L'1' : L'0';
    return stored;
}

TEST(SecretWipe, DecryptionGivesBackNoMemoryThatHeldTheClearText)
{
    struct Case
    {
        const char* what;
        std::wstring stored;
        const wchar_t* expected;
    } cases[] = {
        {"plain", Encrypt(kClear), L"a password long enough for the heap"},
        {"#", L"#" + Encrypt(kClear), L"a password long enough for the heap"},
        {"$", L"$" + Encrypt(kClear), L"a password long enough for the heap"},
        // The MAC is checked last, after the clear text has been written out.
        {"damaged MAC", WithDamagedMac(Encrypt(kClear)), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VString result;
        int found;
        {
            AddSecret(kClear);
            AddSecret(kPassphrase);
            Watch watch;
            result = DecryptSettingValue(c.stored.c_str(), L"Quenvaltrido");
            found = watch.Found();
        }
        EXPECT_EQ(0, found);
        EXPECT_EQ(c.expected, result);
        WipeText(result);
    }
}

using SecretWipeSettings = ProductKeysTest;

TEST_F(SecretWipeSettings, LoadingGivesBackNoMemoryThatHeldAPasswordOrThePassphrase)
{
    PutText(HKEY_LOCAL_MACHINE, (std::wstring(kServerKey) + L"\\Passphrase").c_str(), L"SettingsPassphrase",
            L"Quenvaltrido");
    PutText(HKEY_LOCAL_MACHINE, kServerKey, L"Password", Encrypt("server " + kClear));
    PutText(HKEY_CURRENT_USER, kAdminKey, L"AdminPassword", Encrypt("admin " + kClear));
    PutText(HKEY_CURRENT_USER, kClientKey, L"CustomUserPassword", L"$" + Encrypt("user " + kClear));
    PutText(HKEY_LOCAL_MACHINE, kMultilineKey, L"LoginPassword", Encrypt("login " + kClear));
    PutText(HKEY_CURRENT_USER, kAdminKey, L"Server", L"host");
    PutDword(HKEY_CURRENT_USER, kAdminKey, L"ConnectionType", 2);
    const std::wstring userPassword = L"user " + std::wstring(kClear.begin(), kClear.end());
    AddSecret(kPassphrase);
    for (const char* owner : {"server ", "admin ", "user ", "login "})
        AddSecret(owner + kClear.substr(0, 20));

    int found;
    bool loaded;
    {
        Watch watch;
        VLumbrixSettings* settings = new VLumbrixSettings;
        settings->ReadAll();
        // A second load replaces every password.
        settings->ReadAll();
        loaded = settings->customUserPassword == userPassword;
        delete settings;
        found = watch.Found();
    }
    EXPECT_TRUE(loaded);
    EXPECT_EQ(0, found);
}

} // namespace

// Every block this program takes comes from malloc, and every block it gives back passes
// here on its way to free.
void* operator new(size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    Inspect(block);
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    Inspect(block);
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    Inspect(block);
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    Inspect(block);
    std::free(block);
}
