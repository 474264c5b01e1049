/*
 * Checks that reading a file through the separate helper program with readWithHelper gives the
 * same document as readDocument does in this process, and that a helper in trouble ends in a
 * failed ReadResult whose error names the trouble. The first test compares the two reads of
 * several fixtures and of a generated CSV sheet by sheet and cell by cell, and also compares their
 * errors for a missing file. The second test runs small shell scripts as the helper to crash,
 * hang, print garbage or exit with a code. Temporary files are named by process id under the
 * system temp directory.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"

using namespace tabrimo;
namespace fs = std::filesystem;

namespace
{
const std::string kData = std::string(TABRIMO_TEST_DATA) + "/import/";

// A stand-in helper: a shell script doing what a helper in trouble does.
std::string script(const fs::path &dir, const char *name, const char *body)
{
    // The body follows a shebang line, and mode 0755 lets the file be run as the helper program.
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    chmod(p.string().c_str(), 0755);
    return p.string();
}
} // namespace

TEST(Isolation, HelperGivesWhatReadingHereGives)
{
    const std::string helper = TABRIMO_READER;
    // A sheet that travels in many row records, with long texts (kept outside the 16-byte cells)
    // scattered across their boundaries.
    const fs::path big = fs::temp_directory_path() / ("tabrimo-isolation-big-" + std::to_string(getpid()) + ".csv");
    {
        std::ofstream out(big);
        // With 30000 rows, every third row carries the long text, so long texts fall across many
        // row records.
        for (int r = 0; r < 30000; ++r)
            out << r << ",短" << r % 7 << "," << (r % 3 == 0 ? "一个放不进单元格本身的很长的文本 " : "x") << r << "\n";
    }
    for (const std::string &path :
        {kData + "basic.xlsx", kData + "basic.xls", kData + "basic.docx", kData + "gbk.csv", big.string()}) {
        ReadOptions options;
        // Both reads get the same option, so the leading-column counts compared below must agree.
        options.leadingColumns = 1;
        const ReadResult here = readDocument(path, options);
        const ReadResult there = readWithHelper(path, options, {}, {helper, 60});
        ASSERT_TRUE(there.ok()) << path << ": " << there.error;
        if (path == big.string()) {
            // Makes sure the cell-by-cell comparison of the generated file covers its rows and
            // does not pass on an empty sheet.
            ASSERT_GE(here.document.sheets.at(0).rowCount(), 29999);
        }
        ASSERT_EQ(there.document.sheets.size(), here.document.sheets.size()) << path;
        EXPECT_EQ(there.document.paragraphRows, here.document.paragraphRows);
        EXPECT_EQ(static_cast<int>(there.document.kind), static_cast<int>(here.document.kind));
        for (std::size_t i = 0; i < here.document.sheets.size(); ++i) {
            const Sheet &a = here.document.sheets[i], &b = there.document.sheets[i];
            EXPECT_EQ(a.name, b.name);
            ASSERT_EQ(a.rowCount(), b.rowCount()) << path << " " << a.name;
            ASSERT_EQ(a.columnCount(), b.columnCount());
            EXPECT_EQ(a.leadingColumns(), b.leadingColumns());
            for (int r = 0; r < a.rowCount(); ++r)
                for (int c = 0; c < a.columnCount(); ++c)
                    ASSERT_EQ(a.at(r, c), b.at(r, c)) << path << " " << r << "," << c;
        }
    }
    fs::remove(big);
    // An error travels too.
    const ReadResult missing = readWithHelper(kData + "missing.xlsx", {}, {}, {helper, 60});
    EXPECT_FALSE(missing.ok());
    // The helper reports a missing file with the same message the in-process read gives.
    EXPECT_EQ(missing.error, readDocument(kData + "missing.xlsx").error);
}

TEST(Isolation, CrashHangAndGarbageBecomeMessages)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-isolation-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case
    {
        const char *name;
        const char *body;
        const char *reason;
        int seconds;
    } cases[] = {
        {"crash.sh", "kill -SEGV $$", "出错终止", 60},
        {"hang.sh", "exec sleep 30", "秒仍未完成", 1},
        {"garbage.sh", "printf 'Zgarbage-garbage'", "不完整", 60},
        {"quits.sh", "exit 3", "退出码 3", 60},
    };
    for (const auto &c : cases) {
        const auto started = std::chrono::steady_clock::now();
        // Each script stands in as the helper with its own timeout; the hang case gets one second,
        // far below its sleep of 30.
        const ReadResult r = readWithHelper(kData + "basic.xlsx", {}, {}, {script(dir, c.name, c.body), c.seconds});
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
        // Every case, the hang included, must end within 20 seconds, so the timeout cuts the
        // sleeping helper short.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
    }
    fs::remove_all(dir);
}
