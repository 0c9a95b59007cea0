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

// The short way for ASCII must give what toLower() gives, also next to other characters.
TEST(LowerCase, AgreesWithToLower) {
    const char* const cases[] = {
        "",
        "already lower 123_",
        "Orders",
        "ORDER DETAILS",
        "aB@[`{Z",  // the neighbours of the letter ranges stay
        "\u00c9T\u00c9",
        "Stra\u00dfe",
        "\u03a3\u0399\u03a3",
        "tail \u00c4",
    };
    for (const char* c : cases) {
        const QString text = QString::fromUtf8(c);
        EXPECT_EQ(LowerCase(text), text.toLower()) << c;
    }
    const QString arg = QStringLiteral("MiXed");
    EXPECT_EQ(LowerCase(arg), QStringLiteral("mixed"));
    EXPECT_EQ(arg, QStringLiteral("MiXed"));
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
