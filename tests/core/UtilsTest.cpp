#include "core/Utils.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

struct ReplaceCase {
    const char* text;
    const char* search;
    const char* replacement;
    const char* expected;
};

TEST(ReplaceAll, ResumesAtTheReplacement) {
    const ReplaceCase cases[] = {
        {"a     b", "  ", " ", "a b"},  // a run of five spaces collapses
        {"  lead  and   trail  ", "  ", " ", " lead and trail "},
        {"Order  Details Extra", " ", "", "OrderDetailsExtra"},
        {"a--b", "-", "_", "a__b"},  // two hyphens in a row stay two
        {"no match", "{", "_", "no match"},
        {"{x}", "{", "_", "_x}"},
        {"x\r\ny\r\n", "\r\n", " ", "x y "},
        {"", " ", "", ""},
    };
    for (const ReplaceCase& c : cases) {
        QString text = QString::fromUtf8(c.text);
        const QString result =
            ReplaceAll(text, QString::fromUtf8(c.search), QString::fromUtf8(c.replacement));
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(text, result) << "the variable is rewritten in place: " << c.text;
    }
}

TEST(DropLastChar, DropsOneCharacterAndLeavesTheArgument) {
    EXPECT_EQ(DropLastChar(QString()), QString());
    EXPECT_EQ(DropLastChar(QStringLiteral("x")), QString());
    const QString arg = QStringLiteral("a,b,,");
    EXPECT_EQ(DropLastChar(arg), QStringLiteral("a,b,"));
    EXPECT_EQ(arg, QStringLiteral("a,b,,"));
}

}  // namespace
}  // namespace velmor
