#pragma once

// How values of the source database become Visual Basic source text. Every text keeps its
// value exactly; numbers and dates take the forms of US regional settings, which is the
// locale Visual Basic reads source code in.

#include "core/Budgets.h"
#include "dao/Value.h"

#include <QStringList>

namespace velmor {

// The pieces of a string expression for text: quoted runs (quotes doubled, at most
// maxRun characters each), vbCrLf for CR LF, Chr$(n) for other control characters,
// ChrW$(n) for characters outside Windows-1252. Joined by " & " they give the text back.
// Empty text gives the one piece "".
QStringList vbStringPieces(const QString& text, int maxRun = 200);
// The pieces joined by " & ".
QString vbString(const QString& text);

// The text form of a value as VB's CStr gives it under US settings, unquoted: True/False,
// digits with "." as decimal separator, "M/D/YYYY h:mm:ss AM/PM", "{GUID}", the text itself.
// Null and binary values give empty text.
QString textForm(const dao::Value& value);
// The value as a VB argument expression: numbers and Booleans bare, dates by vbDate, GUIDs
// quoted,
// text by vbString. Null gives empty text (the argument is left out); so does a value that
// has no literal form (binary data, NaN and infinities): see hasLiteral.
QString vbValue(const dao::Value& value);
bool hasLiteral(const dao::Value& value);

QString formatDouble(double v);
QString formatSingle(float v);
QString formatCurrency(dao::Currency c);
QString formatDate(dao::Date d);
// A date as a literal, #M/D/YYYY#, #M/D/YYYY h:mm:ss AM/PM# or, on 12/30/1899, #h:mm:ss AM/PM#,
// which VB reads the same on every machine; a date no literal holds exactly (a fraction of a
// second, a year outside 100 to 9999) as CDate of its number.
QString vbDate(dao::Date d);

// Statements that assign a string expression too long for one statement to a variable in
// several steps: "var = p1 & p2 ...", then "var = var & ...". Each statement stays within
// maxBytes so that the emitter can continue its lines.
QStringList assignInSteps(const QString& indent, const QString& var, const QStringList& pieces,
                          int maxBytes = kStatementBudget);

}  // namespace velmor
