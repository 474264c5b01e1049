#include <cstdlib>
#include <string>
#include <time.h>

#include "platform/system.h"

namespace tabrimo
{
std::vector<std::string> utf8Arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void prepareStandardOutput() { }

int systemLegacyCodePage()
{
    std::string locale;
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char *v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
        return 0;
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    const std::string territory = locale.size() > language.size() && locale[language.size()] == '_'
        ? locale.substr(language.size() + 1, 2)
        : std::string();
    if (language == "zh")
        return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
    struct Entry
    {
        const char *languages;
        int codePage;
    };
    static const Entry table[] = {{" ja ", 932}, {" ko ", 949}, {" th ", 874}, {" ru uk be bg sr mk ", 1251},
        {" el ", 1253}, {" tr az ", 1254}, {" he ", 1255}, {" ar fa ur ", 1256}, {" et lv lt ", 1257}, {" vi ", 1258},
        {" cs sk pl hu ro hr sl sq bs ", 1250}};
    for (const Entry &e : table)
        if (std::string(e.languages).find(" " + language + " ") != std::string::npos)
            return e.codePage;
    return 1252;
}

std::tm localTime(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}
} // namespace tabrimo
