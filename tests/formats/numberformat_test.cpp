#include <cmath>

#include <gtest/gtest.h>

#include "formats/numberformat/numberformat.h"

using namespace tabrimo;

// Cases worked out from what Excel shows, format by format.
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
        {123456789012345678.0, "General", "1.23457E+17"},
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
        // No date to show before 1900 or after 9999: the cell fills with # (1e300 found by fuzzing).
        {1e300, "yyyy-mm-dd", "#######"},
        {-1, "yyyy-mm-dd", "#######"},
        {-0.5, "h:mm", "#######"},
        {-5, "m/d;@", "#######"}, // a text section is for text: the negative takes the first
        // Weekdays count from the serials, the fictitious 29 February included.
        {0, "dddd", "Saturday"},
        {1, "dddd", "Sunday"},
        {59, "ddd", "Tue"},
        {60, "ddd", "Wed"},
        {61, "dddd", "Thursday"},
        {41166, "ddd", "Fri"},
        // Era years under a Japanese locale, with or without the era's name.
        {43831, "[$-411]e\"年\"m\"月\"", "2年1月"},
        {43831, "[$-ja-JP]ge.m.d", "R2.1.1"},
        {32874, "[$-0411]ee", "2"},
        {43831, "e", "2020"},
        // a/p keeps its case; AM/PM is always capital.
        {0.75, "h:mm a/p", "6:00 p"},
        {0.25, "h:mm A/P", "6:00 A"},
        // General fits 11 characters (12 with a minus): longer numbers round or take an exponent.
        {123456700000, "General", "1.23457E+11"},
        {0.00001234567, "General", "1.23457E-05"},
        {110101199003074578.0, "General", "1.10101E+17"}, // an ID card number stored as a number
        {12345678901, "General", "12345678901"},
        // General rounds the 15-digit decimal half up, not the binary value half to even.
        {3.14159265358979, "General", "3.141592654"},
        {316569.90625, "General", "316569.9063"},
        {1490290.5025, "General", "1490290.503"},
        {-316569.90625, "General", "-316569.9063"},
        {0.000123456785, "General", "0.000123457"},
        {99999.999995, "General", "100000"},
        {-12345678901, "General", "-12345678901"},
        {1234567890.12, "General", "1234567890"},
        {123.456789012, "General", "123.456789"},
        {1e11, "General", "1E+11"},
        {0.0001, "General", "0.0001"},
        // General inside a section, with a colour or literals.
        {12, "[Blue]General", "12"},
        {5, "General\"件\"", "5件"},
        {-5, "[Red]General;[Blue]-General", "-5"},
        // Conditions.
        {-1, "[<0]\"LT0\";\"ELSE\"", "LT0"},
        {1234.5, "[<0]\"LT0\";\"ELSE\"", "ELSE"},
        {150, "[>=100]\"big\";\"small\"", "big"},
        {5, "[>=100]\"big\";\"small\"", "small"},
        // Literals among digit placeholders.
        {941051630, "00000-0000", "94105-1630"},
        {5551234, "000-0000", "555-1234"},
        {0.5, "\"This is a \".00\"test\"000", "This is a .50test000"},
        // Scaling commas.
        {1234567, "#,##0,", "1,235"},
        {1234567, "0.0,,\"M\"", "1.2M"},
        // Empty sections hide.
        {-5, "0;;", ""},
        {0, "0;;", ""},
        // Text sections given a number.
        {5, "\"foo\";\"bar\";@", "foo"},
        {-5, "\"foo\";\"bar\";@", "bar"},
        {0, "\"foo\";\"bar\";@", "foo"},
        {-5, "0.00;@", "-5.00"},
        {-1234.5, "#,##0.00;@", "-1,234.50"},
        // Conditions beside colours, in either order.
        {50, "[Red][<=100]0;[Blue][>100]0", "50"},
        {150, "[Red][<=100]0;[Blue][>100]0", "150"},
        {-5, "[<=100][Red]0;[Blue][>100]0", "-5"},
        // Fractions.
        {12345.6666, "# ?/?", "12345 2/3"},
        {12345.6666, "# ?\?/?\?", "12345  2/3 "},
        {1.25, "?/4", "5/4"},
        {1.3, "# ?/8", "1 2/8"},
        {5, "# ?/?", "5    "},
        {-2.5, "# ?/?", "-2 1/2"},
        // The last continued-fraction convergent that fits, which is not always the closest.
        {12.3, "# ?/?", "12 1/3"},
        {1234.567,
            "# ??"
            "?/???",
            "1234  55/97 "}, // split: "??/" is a trigraph
        {0.23,
            "??"
            "/??",
            " 3/13"},
        {0.3333333, "?/?", "1/3"},
        // Fixed denominators round to them.
        {1234.5678, "# ?/10", "1234 6/10"},
        {1234.5678,
            "# ??"
            "/16",
            "1234  9/16"},
        {2.3, "?/4", "9/4"},
        // Fill and space marks take a whole character, whatever its length in UTF-8.
        {1234.5, "#,##0.00_р_.", "1,234.50  "},
        {5, "0_元", "5 "},
        {5, "_€0", " 5"},
        {5, "*€0", "5"},
        // Times: minutes with fractions of a second, mixed-case AM/PM, fractions after hours.
        {61.0 / 86400, "mm:ss.0", "01:01.0"},
        {0.75, "h:mm am/PM", "6:00 PM"},
        {0.5, "[h]:mm:ss.000", "12:00:00.000"},
        {0.5 + 0.25 / 86400, "hh.000", "12.250"},
        {12345, "#0#######", "012345"}, // a 0 holds its place wherever it stands
        {12345, "0E+00", "1E+04"},      // no point in the format: none in the text
        // Chinese numerals and era years.
        {43831, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", "二〇二〇年一月一日"},
        {44561, "[DBNum1]yyyy\"年\"m\"月\"d\"日\"", "二〇二一年十二月三十一日"},
        {123, "[DBNum2]General", "壹佰贰拾叁"},
        {10, "[DBNum1]General", "十"},
        {1005, "[DBNum1]0", "一千〇五"},
        {123.45, "[DBNum2]0.00", "壹佰贰拾叁.肆伍"},
        {43831, "ggge\"年\"m\"月\"d\"日\"", "令和2年1月1日"},
        // Times in Chinese numerals read as the dates do: each field a number with its units.
        {13.0 / 24 + 5.0 / 1440, "[DBNum1]h\"时\"mm\"分\"", "十三时五分"},
        {0.5625, "[DBNum1][$-804]上午/下午h\"时\"mm\"分\"", "下午一时三十分"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatCellNumber(c.value, c.code), c.shown) << c.value << " " << c.code;
}

TEST(NumberFormat, TextCellsAndTheirSection)
{
    EXPECT_EQ(formatCellText("Bob", "\"Name: \"@"), "Name: Bob");
    EXPECT_EQ(formatCellText("x", "0;0;0;\"T:\"@"), "T:x");
    EXPECT_EQ(formatCellText("x", "@@"), "xx");
    EXPECT_EQ(formatCellText("x", "\"@\"@"), "@x");
    EXPECT_EQ(formatCellText("x", "0.00"), "x");
    EXPECT_EQ(formatCellText("x", "\"foo\";\"bar\";@"), "x"); // three sections: none for text
}

// Values a damaged file may hold never reach an integer they do not fit (found by fuzzing).
TEST(NumberFormat, ValuesBeyondAnyFormat)
{
    EXPECT_EQ(formatCellNumber(std::nan(""), "0.00"), "#NUM!");
    EXPECT_EQ(formatCellNumber(HUGE_VAL, "# ?/?"), "#NUM!");
    EXPECT_EQ(formatCellNumber(1e300, "# ?/?"), "1E+300");
    EXPECT_EQ(formatCellNumber(1e307, "0%"), "#NUM!");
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
    EXPECT_EQ(builtinNumberFormat(47), "mm:ss.0");
    EXPECT_EQ(statedNumberFormat(47, "mmss.0"), "mm:ss.0");
    EXPECT_EQ(statedNumberFormat(180, "mmss.0"), "mmss.0"); // a workbook's own format stays as written
    EXPECT_TRUE(builtinNumberFormat(200).empty());
    EXPECT_TRUE(isDateFormat("yyyy/m/d"));
    EXPECT_TRUE(isDateFormat("[h]:mm"));
    EXPECT_FALSE(isDateFormat("0.00E+00"));
    EXPECT_FALSE(isDateFormat("\"day\"0"));
    EXPECT_FALSE(isDateFormat("[Red]0.00"));
}
