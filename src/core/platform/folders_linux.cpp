#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/folders.h"

namespace tabrimo
{
std::string documentsFolder()
{
    namespace fs = std::filesystem;
    const char *home = std::getenv("HOME");
    const std::string homeDir = home && *home ? home : "/tmp";
    if (const char *xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg)
        return xdg;
    // user-dirs.dirs names the documents folder as "$HOME/…".
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::ifstream dirs((config && *config ? std::string(config) : homeDir + "/.config") + "/user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        if (line.rfind(key, 0) == 0 && line.size() > key.size() + 1) {
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.rfind("$HOME", 0) == 0)
                value = homeDir + value.substr(5);
            if (fs::is_directory(value))
                return value;
        }
    }
    if (fs::is_directory(homeDir + "/Documents"))
        return homeDir + "/Documents";
    return homeDir;
}

std::string dataFolder()
{
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/tabrimo";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/tabrimo";
}

std::string defaultBatchFolder(int year, int month, int day)
{
    return documentsFolder() + "/" + std::to_string(year) + std::to_string(month) + std::to_string(day) + "比对结果";
}
} // namespace tabrimo
