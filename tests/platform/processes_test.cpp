#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/processes.h"

using namespace tabrimo;

namespace
{
// Starts `sleep` under another name through a link, as a stand-in for a foreign program.
pid_t startAs(const std::filesystem::path &link)
{
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/bin/sleep", link);
    const std::string program = link.string();
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("30"), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return 0;
    // Give the new process a moment to appear with its command line.
    for (int i = 0; i < 100 && firstProcessId(link.filename().string(), false) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}
} // namespace

TEST(Processes, FindByNameAndEnd)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tabrimo-proc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const pid_t a = startAs(dir / "Thunder.exe");
    const pid_t b = startAs(dir / "EXCEL.EXE");
    const pid_t c = startAs(dir / "excel.exe");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);

    EXPECT_TRUE(isProcessRunning("Thunder.exe"));
    EXPECT_FALSE(isProcessRunning("thunder.exe")); // case matters here
    EXPECT_EQ(firstProcessId("thunder.exe", true), a);
    std::vector<ProcessId> ids{42};
    EXPECT_EQ(listProcessIds("excel.exe", true, ids), 2);
    EXPECT_NE(std::find(ids.begin(), ids.end(), b), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), c), ids.end());
    EXPECT_EQ(listProcessIds("no-such-program.exe", true, ids), 0);
    EXPECT_TRUE(ids.empty());

    for (pid_t p : {a, b, c}) {
        EXPECT_TRUE(endProcess(p));
        int status = 0;
        waitpid(p, &status, 0);
    }
    EXPECT_FALSE(isProcessRunning("Thunder.exe"));
    EXPECT_FALSE(endProcess(a)); // gone
    std::filesystem::remove_all(dir);
}
