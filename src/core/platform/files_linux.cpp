#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files.h"

extern char **environ;

namespace tabrimo
{
std::filesystem::path pathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(utf8);
}

std::string utf8FromPath(const std::filesystem::path &path)
{
    return path.string();
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    return std::fopen(path.c_str(), mode);
}

std::string replaceFile(const std::string &from, const std::string &to)
{
    if (const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec ? ec.message() : std::string();
}

bool openWithDefaultApplication(const std::string &path)
{
    // What the desktop's own launcher does with the file: xdg-open hands it to the program
    // the user chose for its type.
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // The launcher returns at once; someone must collect its exit so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}
} // namespace tabrimo
