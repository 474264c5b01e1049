#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/documentreader.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char **environ;

// An export killed half-way leaves the file at the target as it was, and the next export tidies
// what the killed one left behind.
TEST(KillDuringExport, ExistingFileSurvives)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-kill-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream source(dir / "source.csv");
        source << "编号,姓名,单位\n";
        for (int i = 0; i < 300000; ++i)
            source << "K" << i << ",名字" << i << ",单位" << i % 97 << "\n";
    }
    const std::string target = (dir / "out.xlsx").string();
    std::ofstream(target) << "earlier work";

    const std::string cli = TABRIMO_CLI;
    const std::string src = (dir / "source.csv").string();
    std::vector<std::string> args = {
        cli, "compare", "--query", src, "--source", src, "--column", "编号", "--output", target};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // Kill it as soon as the workbook is being written.
    bool writing = false;
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!writing && std::chrono::steady_clock::now() < until) {
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".out.xlsx.tmp-", 0) == 0)
                writing = true;
        if (!writing)
            std::this_thread::sleep_for(2ms);
        int status = 0;
        if (!writing && waitpid(pid, &status, WNOHANG) == pid)
            break; // finished before it could be caught
    }
    ASSERT_TRUE(writing) << "the export was never caught writing";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    std::ifstream in(target);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "earlier work");

    // The next export replaces the file whole and removes the killed one's leftovers.
    args = {cli, "compare", "--query", src, "--source", src, "--column", "编号", "--output", target};
    argv.clear();
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Replaced whole: the workbook holds every row the run found, to the last.
    const tabrimo::ReadResult back = tabrimo::readDocument(target);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.document.sheets.size(), 1u);
    const tabrimo::Sheet &sheet = back.document.sheets[0];
    ASSERT_EQ(sheet.rowCount(), 300001);
    EXPECT_EQ(sheet.at(300000, 0), "K299999");
    int leftovers = 0;
    for (const auto &e : fs::directory_iterator(dir))
        leftovers += e.path().filename().string().rfind(".out.xlsx.tmp-", 0) == 0;
    EXPECT_EQ(leftovers, 0);
    fs::remove_all(dir);
}
