#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/zip/zipwriter.h"
#include "formats/zip/zipxml.h"

using namespace tabrimo;

// What the writer packs comes out of the archive as it went in: parts empty, small, and big
// enough to go through the compressor in many pieces, texts that compress well and bytes that
// do not.
TEST(ZipWriter, PartsComeBackAsWritten)
{
    const std::string path
        = (std::filesystem::temp_directory_path() / ("written-" + std::to_string(::getpid()) + ".zip")).string();
    std::mt19937 random(7);
    std::string noise(3u << 20, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    std::string rows;
    for (int r = 0; r < 200000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>名字" + std::to_string(r * 7)
            + "</t></is></c></row>";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"empty.xml", ""}, {"[Content_Types].xml", "<Types/>"}, {"xl/worksheets/名单.xml", rows}, {"noise.bin", noise}};
    {
        ZipWriter zip(path);
        ASSERT_TRUE(zip.error().empty()) << zip.error();
        for (const auto &[name, bytes] : parts) {
            if (bytes.size() < (1u << 20)) {
                ASSERT_TRUE(zip.add(name, bytes)) << zip.error();
                continue;
            }
            // A big part as the export makes it: in pieces of a few kilobytes.
            std::size_t at = 0;
            ASSERT_TRUE(zip.add(name, [&](std::string &out) {
                if (at >= bytes.size())
                    return false;
                const std::size_t n = std::min<std::size_t>(5000, bytes.size() - at);
                out.append(bytes, at, n);
                at += n;
                return true;
            })) << zip.error();
        }
        ASSERT_TRUE(zip.close()) << zip.error();
    }
    EXPECT_LT(std::filesystem::file_size(path), rows.size() / 4 + noise.size() + 4096); // deflated
    std::string error;
    ZipArchive archive(path, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto &[name, bytes] : parts) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(archive.has(name));
        EXPECT_EQ(archive.statedSize(name), bytes.size());
        std::string back = archive.readAll(name, std::size_t(1) << 30, error);
        EXPECT_TRUE(error.empty()) << error; // the CRC is checked as it inflates
        EXPECT_TRUE(back == bytes);
    }
}

TEST(ZipWriter, AFileThatCannotBeMadeSaysSo)
{
    ZipWriter zip("/nonexistent-folder/x.zip");
    EXPECT_FALSE(zip.error().empty());
    EXPECT_FALSE(zip.add("a.xml", "x"));
    EXPECT_FALSE(zip.close());
}
