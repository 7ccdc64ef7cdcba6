#ifndef TESTS_SUPPORT_COMMA_LOCALE_H
#define TESTS_SUPPORT_COMMA_LOCALE_H

#include <clocale>
#include <cstring>

// A locale whose decimal point is a comma, as a host program of the settings library may
// set one, for the life of the object; the "C" locale again afterwards. Wine always has
// one; a Linux machine only when such a locale is installed.
class CommaLocale
{
public:
    CommaLocale()
    {
        for (const char* name : {"German_Germany.1252", "de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                m_set = true;
                return;
            }
        }
        std::setlocale(LC_ALL, "C");
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Set() const { return m_set; }

private:
    bool m_set = false;
};

#endif
