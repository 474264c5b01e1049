#include <windows.h>
// (the system headers below need windows.h first)
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/utf16_windows.h"

namespace tabrimo
{
namespace
{
std::string knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t *path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK)
        folder = utf8FromWide(path);
    CoTaskMemFree(path);
    return folder;
}
} // namespace

std::string documentsFolder()
{
    std::string folder = knownFolder(FOLDERID_Documents);
    if (folder.empty())
        folder = knownFolder(FOLDERID_Profile);
    return folder;
}

std::string dataFolder()
{
    return knownFolder(FOLDERID_RoamingAppData) + "\\Tabrimo";
}

std::string defaultBatchFolder(int year, int month, int day)
{
    const std::string name = std::to_string(year) + std::to_string(month) + std::to_string(day) + "比对结果";
    // A second hard disk, where such results were kept; not a CD drive or a card reader that
    // happens to be D:.
    if (GetDriveTypeW(L"D:\\") == DRIVE_FIXED)
        return "D:\\" + name;
    return documentsFolder() + "\\" + name;
}
} // namespace tabrimo
