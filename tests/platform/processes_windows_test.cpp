#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/childprocess.h"
#include "platform/files.h"
#include "platform/processes.h"

using namespace tabrimo;
namespace fs = std::filesystem;

namespace
{
// Starts a copy of the sleeper under `name` in a folder of its own (names that differ only in
// case would be one file in one folder here), as a stand-in for a foreign program.
std::unique_ptr<ChildProcess> startAs(const fs::path &folder, const std::string &name)
{
    fs::create_directories(folder);
    const fs::path copy = folder / pathFromUtf8(name);
    fs::copy_file(pathFromUtf8(TABRIMO_SLEEPER), copy, fs::copy_options::overwrite_existing);
    auto child = std::make_unique<ChildProcess>();
    if (!child->start(utf8FromPath(copy), {"30"}))
        return nullptr;
    for (int i = 0; i < 200 && firstProcessId(name, false) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return child;
}
} // namespace

TEST(Processes, FindByNameAndEnd)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-proc-" + std::to_string(currentProcessId()));
    auto a = startAs(dir / "a", "Thunder.exe");
    auto b = startAs(dir / "b", "EXCEL.EXE");
    auto c = startAs(dir / "c", "excel.exe");
    ASSERT_TRUE(a && b && c);

    EXPECT_TRUE(isProcessRunning("Thunder.exe"));
    EXPECT_FALSE(isProcessRunning("thunder.exe")); // case matters here
    const ProcessId thunder = firstProcessId("thunder.exe", true);
    EXPECT_GT(thunder, 0);
    std::vector<ProcessId> ids{42};
    EXPECT_EQ(listProcessIds("excel.exe", true, ids), 2);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), firstProcessId("EXCEL.EXE", false)), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), firstProcessId("excel.exe", false)), 1);
    EXPECT_EQ(listProcessIds("no-such-program.exe", true, ids), 0);
    EXPECT_TRUE(ids.empty());

    EXPECT_TRUE(endProcess(thunder));
    a->wait();
    EXPECT_FALSE(isProcessRunning("Thunder.exe"));
    EXPECT_FALSE(endProcess(thunder)); // gone
    std::error_code ec;
    b.reset(); // ended with their ChildProcess
    c.reset();
    fs::remove_all(dir, ec);
}

// A child still running when its ChildProcess goes is ended with it (its job is closed), and a
// name with Chinese characters starts it as well.
TEST(ChildProcesses, EndWithTheirOwnerAndStartByChineseNames)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-child-" + std::to_string(currentProcessId()));
    {
        const auto child = startAs(dir / pathFromUtf8("资料"), "等待.exe");
        ASSERT_TRUE(child);
        EXPECT_TRUE(isProcessRunning("等待.exe"));
    }
    EXPECT_FALSE(isProcessRunning("等待.exe"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
