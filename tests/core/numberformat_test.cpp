#include <gtest/gtest.h>

#include "formats/numberformat.h"

using namespace tabrimo;

TEST(NumberFormat, ShowsWhatTheSpreadsheetShows)
{
    struct Case
    {
        double value;
        const char *code;
        const char *shown;
    } cases[] = {
        {12, "General", "12"},
        {0.1 + 0.2, "General", "0.3"},
        {1234567.891, "General", "1234567.891"},
        {123456789012345678.0, "General", "1.23456789012346E+17"},
        {0.000000000123, "General", "1.23E-10"},
        {-3.5, "General", "-3.5"},
        {3.14159, "0.00", "3.14"},
        {-3.14159, "0.00", "-3.14"},
        {1234567.5, "#,##0", "1,234,568"},
        {1234567.5, "#,##0.00", "1,234,567.50"},
        {0.256, "0%", "26%"},
        {0.256, "0.00%", "25.60%"},
        {12345.678, "0.00E+00", "1.23E+04"},
        {-1234, "#,##0;(#,##0)", "(1,234)"},
        {0, "0.00;-0.00;\"零\"", "零"},
        {5, "\"¥\"#,##0.00", "¥5.00"},
        {5, "[$¥-804]#,##0.00", "¥5.00"},
        {41166, "yyyy/m/d", "2012/9/14"},
        {41166, "yyyy\"年\"m\"月\"d\"日\"", "2012年9月14日"},
        {41166, "yyyy-mm-dd", "2012-09-14"},
        {41166.5, "yyyy/m/d h:mm", "2012/9/14 12:00"},
        {0.75, "h:mm:ss", "18:00:00"},
        {0.75, "h:mm AM/PM", "6:00 PM"},
        {0.3, "上午/下午h\"时\"mm\"分\"", "上午7时12分"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {41166, "d-mmm-yy", "14-Sep-12"},
        {41166, "mmmm d, yyyy", "September 14, 2012"},
        {41166, "[$-804]aaaa", "星期五"},
        {60, "yyyy-mm-dd", "1900-02-29"},
        {1, "yyyy-mm-dd", "1900-01-01"},
        {61, "yyyy-mm-dd", "1900-03-01"},
        {0.999999, "h:mm:ss", "0:00:00" /* rounds to the next day's midnight */},
        {3, "0", "3"},
        {2.5, "#", "3"},
        {0.5, "#.##", ".5"},
        {1234, "0000000", "0001234"},
        {1e300, "yyyy-mm-dd", "1E+300"}, // beyond year 9999: the number (found by fuzzing)
        {-1, "yyyy-mm-dd", "-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatCellNumber(c.value, c.code), c.shown) << c.value << " " << c.code;
}

TEST(NumberFormat, Date1904System)
{
    EXPECT_EQ(formatCellNumber(0, "yyyy-mm-dd", true), "1904-01-01");
    EXPECT_EQ(formatCellNumber(39704, "yyyy/m/d", true), "2012/9/14");
}

TEST(NumberFormat, BuiltinsAndDateDetection)
{
    EXPECT_EQ(builtinNumberFormat(14), "yyyy/m/d");
    EXPECT_EQ(builtinNumberFormat(58), "m\"月\"d\"日\"");
    EXPECT_TRUE(builtinNumberFormat(200).empty());
    EXPECT_TRUE(isDateFormat("yyyy/m/d"));
    EXPECT_TRUE(isDateFormat("[h]:mm"));
    EXPECT_FALSE(isDateFormat("0.00E+00"));
    EXPECT_FALSE(isDateFormat("\"day\"0"));
    EXPECT_FALSE(isDateFormat("[Red]0.00"));
}
