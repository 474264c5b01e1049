#include <time.h>

#include "platform/system.h"

namespace tabrimo
{
std::vector<std::string> utf8Arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void prepareStandardOutput() { }

std::tm localTime(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}
} // namespace tabrimo
