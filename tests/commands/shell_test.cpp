#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/shell.h"
#include "fakeui.h"
#include "platform/processes.h"

using namespace tabrimo;
using namespace tabrimo::testing;
namespace fs = std::filesystem;

namespace
{
pid_t startAs(const fs::path &link)
{
    fs::remove(link);
    fs::create_symlink("/bin/sleep", link);
    const std::string program = link.string();
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("30"), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    for (int i = 0; i < 100 && firstProcessId(link.filename().string(), false) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

bool alive(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}
} // namespace

TEST(Guard, AsksOnlyForExactlyThunderAndEndsOneOnYes)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-guard-" + std::to_string(getpid()));
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const pid_t other = startAs(dir / "thunder.exe");
    FakeUi ui;
    conflictingProgramGuard(ui);
    EXPECT_TRUE(ui.questions.empty()); // a name differing only in case asks nothing

    const pid_t first = startAs(dir / "a" / "Thunder.exe");
    const pid_t second = startAs(dir / "b" / "Thunder.exe");
    ui.questionAnswers.push_back(false);
    conflictingProgramGuard(ui);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0].title, "温馨提示");
    EXPECT_EQ(ui.questions[0].text, "系统中迅雷已开启，将影响程序正确操作，请问是否关闭迅雷？");
    EXPECT_TRUE(alive(first) && alive(second) && alive(other));

    ui.questionAnswers.push_back(true);
    conflictingProgramGuard(ui);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int ended = !alive(first) + !alive(second) + !alive(other);
    EXPECT_EQ(ended, 1); // one Thunder.exe ended, the rest keep running
    for (pid_t p : {first, second, other}) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    fs::remove_all(dir);
}

TEST(Help, WrittenIntoTheDataFolderAndOpenedEachTime)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-help-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    FakeUi ui;
    Workspace ws;
    const std::string path = helpCommand(ws, ui);
    std::ofstream(path) << "damaged";
    EXPECT_EQ(helpCommand(ws, ui), path);
    EXPECT_EQ(ui.opened, (std::vector<std::string>{path, path}));
    EXPECT_EQ(ws.statusLine.text, std::string(kStatusIdle));
    // Without an application for it, the status line says where the document is.
    ui.openSucceeds = false;
    helpCommand(ws, ui);
    EXPECT_EQ(ws.statusLine.text, "帮助文档已写到 " + path + "，但系统中没有能打开它的程序，请到该位置打开。");
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char *topic : {"导入", "比对方式", "深入提取", "批量比对", "导出", "增添"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;

    std::ofstream(dir / "tabrimo" / "linshi.dll") << "x";
    removeScratchFiles();
    EXPECT_FALSE(fs::exists(dir / "tabrimo" / "linshi.dll"));
    removeScratchFiles(); // missing files are no error
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir);
}
