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

// Parameter lists VB takes: required ones first, then Optional ones, or a final ParamArray
// after required ones; 60 parameters at most. Literals within their types' ranges, dates as
// date literals, conversions of strings of digits only.
TEST(VbModuleCheck, AcceptsWhatVbTakes) {
    QByteArray sixty;
    for (int i = 0; i < 60; ++i)
        sixty += (i ? ",p" : "p") + QByteArray::number(i) + "_ as Variant";
    const QByteArray module =
        "Attribute VB_Name = \"M\"\r\n"
        "Public Sub a(x_ as Long, Optional y_ as Variant, Optional ByVal z_ as Variant)\r\n"
        "End Sub\r\n"
        "Public Sub b(x_ as Long, ParamArray rest_() as Variant)\r\n"
        "End Sub\r\n"
        "Public Sub c(" +
        sixty +
        ")\r\n"
        "  x = -922337203685477.5807@ + 922337203685477.5807@ + 32767% + 2147483647&\r\n"
        "  x = &H8000 + &HFFFF& + &HFFFFFFFF + &O177777 + 1E+308 + 3.402823466E+38! + 1#\r\n"
        "  x = 2147483648 + .5 + recText1 + 0.0001@\r\n"
        "  x = #1/31/2000# + #12/31/9999 11:59:59 PM# + #3:04:05 AM# + #1/2/100 13:00#\r\n"
        "  x = CDec(\"-123456789012345678901234567\") + CLng(\"12\") + Val(\"1.5\")\r\n"
        "  x = \"CDbl(\"\"1.5\"\")\" ' CDate(\"1/2/2000\")\r\n"
        "End Sub\r\n";
    EXPECT_EQ(checkVbModule(module), QStringList());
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
        // "Expected: Optional"
        {"Public Sub f(Optional a_ as Variant, b_ as Long)\r\n",
         "Expected: Optional: the required parameter b_ of f follows the Optional a_"},
        {"Public Sub f(a_ as Long, Optional b_ as Variant, ByVal c_ as Long)\r\n",
         "the required parameter c_"},
        {"Public Sub f(Optional a_ as Variant, ParamArray b_() as Variant)\r\n",
         "ParamArray b_ of f cannot follow Optional parameters"},
        {"Public Sub f(ParamArray a_() as Variant, b_ as Long)\r\n",
         "ParamArray a_ of f is not the last parameter"},
        // "Too many arguments"
        {"Public Sub f(" + QByteArray("p_,").repeated(1) +
             [] {
                 QByteArray s;
                 for (int i = 0; i < 61; ++i)
                     s += ",q" + QByteArray::number(i) + "_";
                 return s.mid(1);
             }() +
             ")\r\n",
         "f has 62 parameters, more than the 60 VB allows"},
        // Literals VB cannot read, or reads by the machine's settings
        {"x = -922337203685477.5808@\r\n", "922337203685477.5808@ overflows a Currency"},
        {"x = 1000000000000000@\r\n", "overflows a Currency"},
        {"x = 922337203685477.58075@\r\n", "overflows a Currency"},
        {"x = 32768%\r\n", "32768% overflows an Integer"},
        {"x = 2147483648&\r\n", "2147483648& overflows a Long"},
        {"x = 3.4028235E+38!\r\n", "overflows a Single"},
        {"x = 1E+309\r\n", "1E+309 overflows"},
        {"x = &H100000000\r\n", "&H100000000 overflows"},
        {"x = &H10000%\r\n", "overflows"},
        {"x = 5^\r\n", "suffix"},
        {"x = #2000-01-02#\r\n", "#2000-01-02# is no date literal"},
        {"x = #2/30/2000#\r\n", "#2/30/2000# is no date literal"},
        {"x = #1/2/99#\r\n", "#1/2/99# is no date literal"},
        {"x = #13:00 PM#\r\n", "is no date literal"},
        {"x = #1/2/2000\r\n", "is no date literal"},
        {"x = CDbl(\"1.5\")\r\n", "CDbl(\"1.5\") depends on the regional settings"},
        {"x = ccur (\"1,5\")\r\n", "ccur(\"1,5\") depends"},
        {"x = CDate(\"1/2/2000\")\r\n", "CDate(\"1/2/2000\") depends"},
        {"x = a & CDec(\"-1.25\")\r\n", "CDec(\"-1.25\") depends"},
        {"Attribute VB_Name = \"My Module\"\r\n", "invalid module name My Module"},
    };
    for (const auto& c : cases) {
        const QStringList problems = checkVbModule(c.module);
        EXPECT_TRUE(problems.join(u'\n').contains(QLatin1String(c.problem)))
            << c.problem << ": " << problems.join(u'\n').toStdString();
    }
}

// A module's name is no public name of the project, of its own module or of another.
TEST(VbModuleCheck, ModuleNamesAreNoPublicNames) {
    const QByteArray a =
        "Attribute VB_Name = \"VelmorExtra\"\r\nPublic Sub VelmorExtra()\r\nEnd "
        "Sub\r\n";
    const QByteArray b = "Attribute VB_Name = \"VelmorRecords\"\r\nPublic VelmorExtra as Long\r\n";
    EXPECT_TRUE(checkVbProject({a}).join(u'\n').contains(
        QLatin1String("velmorextra, public in module 1, is the name of module 1")))
        << checkVbProject({a}).join(u'\n').toStdString();
    EXPECT_TRUE(checkVbProject({b, a}).join(u'\n').contains(
        QLatin1String("velmorextra, public in module 1, is the name of module 2")));
}

// A call of a procedure with a final ParamArray may pass any number of values after the
// required ones.
TEST(VbModuleCheck, CallsOfAParamArrayProcedure) {
    const QByteArray extra =
        "Attribute VB_Name = \"VelmorExtra\"\r\n"
        "Public Sub AddRecOfT(a_ as Long, ParamArray rest_() as Variant)\r\nEnd Sub\r\n";
    const QByteArray records =
        "Attribute VB_Name = \"VelmorRecords\"\r\n"
        "Public Sub recordsT()\r\n  AddRecOfT 1,2,3,4\r\n  AddRecOfT 1\r\nEnd Sub\r\n";
    EXPECT_EQ(checkVbProject({records, extra}), QStringList());
    const QByteArray missing =
        "Attribute VB_Name = \"VelmorRecords\"\r\n"
        "Public Sub recordsT()\r\n  AddRecOfT ,2\r\nEnd Sub\r\n";
    EXPECT_TRUE(
        checkVbProject({missing, extra}).join(u'\n').contains(QLatin1String("no argument for a_")));
}

// A procedure taking one array of values: a local array with bounds is a declared name,
// Array, IsArray, LBound and UBound are VB's own, and a call passes Array(...) as its one
// argument; a local array declared twice is still caught.
TEST(VbModuleCheck, AnArrayOfValues) {
    const QByteArray extra =
        "Attribute VB_Name = \"VelmorExtra\"\r\n"
        "Option Explicit\r\n"
        "Public Sub ReadRecOfT(values_ As Variant)\r\n"
        "  Dim t_m_p_2_(0 To 60) As Variant\r\n"
        "  If Not IsArray(values_) Then values_ = t_m_p_2_\r\n"
        "  If UBound(values_) - LBound(values_) <> 60 Then Err.Raise 450\r\n"
        "End Sub\r\n";
    const QByteArray records =
        "Attribute VB_Name = \"VelmorRecords\"\r\n"
        "Option Explicit\r\n"
        "Public Sub recordsT()\r\n  ReadRecOfT Array(1,\"a, b\",Null)\r\nEnd Sub\r\n";
    EXPECT_EQ(checkVbProject({records, extra}), QStringList());
    const QByteArray twice =
        "Attribute VB_Name = \"M\"\r\nPublic Sub f()\r\n  Dim a(0 To 1) As "
        "Variant\r\n  Dim a(0 To 2) As Variant\r\nEnd Sub\r\n";
    EXPECT_TRUE(checkVbModule(twice).join(u'\n').contains(QLatin1String("bad or repeated local a")))
        << checkVbModule(twice).join(u'\n').toStdString();
}

// A literal passed to a typed parameter is a Double converted to the parameter's type: one
// beyond that type's range overflows.
TEST(VbModuleCheck, LiteralsPassedToTypedParameters) {
    const QByteArray extra =
        "Attribute VB_Name = \"VelmorExtra\"\r\n"
        "Public Sub AddRecOfT(s_ as Single, i_ as Integer, l_ as Long, b_ as Byte, c_ as "
        "Currency, Optional v_ as Variant)\r\nEnd Sub\r\n";
    auto problems = [&](const QByteArray& args) {
        return checkVbProject({"Attribute VB_Name = \"VelmorRecords\"\r\nPublic Sub "
                               "recordsT()\r\n  AddRecOfT " +
                                   args + "\r\nEnd Sub\r\n",
                               extra})
            .join(u'\n');
    };
    EXPECT_EQ(problems("3.402823466E+38,-32768,-2147483648,255,-922337203685477,3.4028235E+38"),
              QString());
    EXPECT_EQ(problems("-1.5,32767.4,2147483647,0.5,1"), QString());
    const struct {
        const char* args;
        const char* problem;
    } cases[] = {
        {"3.4028235E+38,1,1,1,1", "3.4028235E+38 overflows the single parameter s_"},
        {"-3.5E+38,1,1,1,1", "overflows the single parameter s_"},
        {"1,32768,1,1,1", "32768 overflows the integer parameter i_"},
        {"1,-32768.6,1,1,1", "overflows the integer parameter i_"},
        {"1,1,2147483648,1,1", "overflows the long parameter l_"},
        {"1,1,1,256,1", "256 overflows the byte parameter b_"},
        {"1,1,1,-1,1", "overflows the byte parameter b_"},
        {"1,1,1,1,1E+15", "overflows the currency parameter c_"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(problems(c.args).contains(QLatin1String(c.problem)))
            << c.args << ": " << problems(c.args).toStdString();
    }
}

// The list of known faults: a fault no longer met is reported, so its entry goes.
TEST(VbModuleCheck, KnownFaultsAreTakenOutAndMissedOnesReported) {
    for (const KnownFault& k : knownFaults()) {
        const QStringList met = {QStringLiteral("line 9: ") + QLatin1String(k.problem)};
        EXPECT_EQ(withoutKnownFaults(QLatin1String(k.where), met), QStringList()) << k.where;
        EXPECT_EQ(withoutKnownFaults(QLatin1String(k.where), met),
                  withoutKnownFaults(QLatin1String(k.where), met + met))
            << k.where;
        const QStringList missed = withoutKnownFaults(QLatin1String(k.where), {});
        EXPECT_TRUE(missed.join(u'\n').contains(QLatin1String("no longer met"))) << k.where;
    }
    EXPECT_EQ(withoutKnownFaults(QStringLiteral("no such case"), {QStringLiteral("x")}),
              QStringList{QStringLiteral("x")});
}

}  // namespace
}  // namespace velmor::test
