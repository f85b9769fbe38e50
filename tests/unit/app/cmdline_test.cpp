#include "app/cmdline.h"

#include <gtest/gtest.h>

#include "app/settings.h"

namespace orvane {
namespace {

struct ParamCase {
    const char* line;
    const char* name;
    const char* expected;
};

class ParamValue : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParamValue, CutsTheLineAsTheParentExpects) {
    const ParamCase& c = GetParam();
    EXPECT_EQ(ParamValueIn(c.line, c.name), c.expected) << c.line;
}

void PrintTo(const ParamCase& c, std::ostream* os) {
    *os << c.line << " [" << c.name << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamValue,
    ::testing::Values(ParamCase{"/opt/orvane-viewer -idhost=123456789 -debug=1", "idhost",
                                "123456789"},
                      ParamCase{"/opt/orvane-viewer -idhost=123456789 -debug=1", "debug", "1"},
                      // Quotes vanish, blanks inside the value stay.
                      ParamCase{"viewer -name=\"Help Desk\" -debug=1", "name", "Help Desk"},
                      // A value ends at the next '-' anywhere on the line...
                      ParamCase{"viewer -name=Help-Desk", "name", "Help"},
                      // ...and at the next '='.
                      ParamCase{"viewer -name=a=b", "name", "a"},
                      // Names are case-sensitive.
                      ParamCase{"viewer -Debug=1", "debug", ""},
                      // The first occurrence wins.
                      ParamCase{"viewer -idhost=123 -idhost=456", "idhost", "123"},
                      // A matching piece without '=' gives empty.
                      ParamCase{"viewer -debug -idhost=1", "debug", ""},
                      // Names are not trimmed: " debug" is another name.
                      ParamCase{"viewer - debug=1", "debug", ""},
                      // Values are trimmed of blanks and control characters.
                      ParamCase{"viewer -language=\t English \x01 -x=1", "language", "English"},
                      // The program path is split like the rest: a '-' in it starts a piece.
                      ParamCase{"/opt/x-idhost=9/viewer -idhost=1", "idhost", "9/viewer"},
                      ParamCase{"viewer", "idhost", ""}, ParamCase{"", "idhost", ""},
                      ParamCase{"viewer -idhost=", "idhost", ""}));

TEST(ParamValueInt, DecimalOrDefault) {
    struct {
        const char* text;
        int expected;
    } cases[] = {{"42", 42},
                 {"-7", -7},
                 {"+7", 7},
                 {"abc", 0},
                 {"", 0},
                 {"12a", 0},
                 {"0x10", 0},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"-2147483648", -2147483648},
                 {"-2147483649", 0},
                 {"-", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, 0), c.expected) << c.text;
    EXPECT_EQ(StrToIntDef("x", 15), 15);
}

TEST(ParamValueInt, ReadsFromTheProgramsCommandLine) {
    const char* argv[] = {"/usr/bin/orvane-viewer", "-pid=abc", "-idhost=55"};
    GF_SetCommandLine(3, argv);
    EXPECT_EQ(GF_CommandLine(), "/usr/bin/orvane-viewer -pid=abc -idhost=55");
    EXPECT_EQ(GF_GetParamValueInt("pid", 0), 0);
    EXPECT_EQ(GF_GetParamValueInt("idhost", 0), 55);
    EXPECT_EQ(GF_GetParamValue("idhost"), "55");
}

TEST(FormatId, GroupsOfThreeFromTheLeft) {
    EXPECT_EQ(GF_FormatId("123456789"), "123 456 789");
    EXPECT_EQ(GF_FormatId("123 456 789"), "123 456 789");
    EXPECT_EQ(GF_FormatId(" 12 3456789 "), "123 456 789");
    EXPECT_EQ(GF_FormatId("1234"), "123 4");
    EXPECT_EQ(GF_FormatId("12"), "12");
    EXPECT_EQ(GF_FormatId(""), "");
}

}  // namespace
}  // namespace orvane
