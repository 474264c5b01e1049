// A program that only waits: the tests start copies of it under the names of foreign programs.

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    std::this_thread::sleep_for(std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 30));
    return 0;
}
