#include "support/VbModuleCheck.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

TEST(VbModuleCheck, AcceptsASoundModule) {
    const QByteArray module =
        "Attribute VB_Name = \"M\"\r\n"
        "Option Explicit\r\n"
        "Public \xb0RSetOrders as RecordSet\r\n"
        "Public Sub AddRecOfOrders(Name_ as string, then_ as Long)\r\n"
        "  x = \"it's \"\"quoted\"\"\" ' a comment with \" in it\r\n"
        "  y = \"a\" & _\r\n"
        "    \"b\"\r\n"
        "End Sub\r\n";
    EXPECT_EQ(checkVbModule(module), QStringList());
}

// A procedure holding one statement continued the given number of times.
QByteArray continuedStatement(int continuations) {
    return "Public Sub f()\r\n  x = 1 + _\r\n" +
           QByteArray("    1 + _\r\n").repeated(continuations - 1) + "    1\r\nEnd Sub\r\n";
}

TEST(VbModuleCheck, AcceptsTwentyFourContinuationsAndNoMore) {
    for (const int n : {1, 23, 24})
        EXPECT_EQ(checkVbModule(continuedStatement(n)).join(u'\n').toStdString(), "") << n;
    // The statement starts on line 2: its 25th " _" ends line 26.
    EXPECT_EQ(checkVbModule(continuedStatement(25)).join(u'\n').toStdString(),
              "line 26: more than 24 continuations");
}

TEST(VbModuleCheck, FindsWhatVbRejects) {
    const struct {
        QByteArray module;
        const char* problem;
    } cases[] = {
        {"x = \"open\r\n", "unclosed string literal"},
        {"x = 1\n", "LF without CR"},
        {"x = 1\r\ny", "no CR LF"},
        {"x = \"" + QByteArray(1030, 'a') + "\"\r\n", "bytes"},
        {"Private Sub tableSales-2000()\r\n", "invalid procedure name"},
        {"Private Sub a()\r\nPrivate Sub A()\r\n", "declared twice"},
        {"Public Sub f(a_ as Long, A_ as Long)\r\n", "repeated parameter"},
        {"Public Sub f(then as Long)\r\n", "parameter then"},
        {"Public x as Long\r\nPublic X as Long\r\n", "repeated declaration"},
        {QByteArray("x = 1 _\r\n").repeated(25) + "1\r\n", "more than 24"},
    };
    for (const auto& c : cases) {
        const QStringList problems = checkVbModule(c.module);
        EXPECT_TRUE(problems.join(u'\n').contains(QLatin1String(c.problem)))
            << c.problem << ": " << problems.join(u'\n').toStdString();
    }
}

}  // namespace
}  // namespace velmor::test
