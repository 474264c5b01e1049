// A program that only waits: the tests start copies of it under the names of foreign programs,
// and in place of the reading helper (whose first argument, a document's path, is no number: it
// then waits its 30 seconds).

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    const bool given = argc > 1 && std::isdigit(static_cast<unsigned char>(argv[1][0]));
    std::this_thread::sleep_for(std::chrono::seconds(given ? std::atoi(argv[1]) : 30));
    return 0;
}
