#pragma once

#include <QString>

namespace velmor {

// Replaces every occurrence of search, resuming each search where the replacement was
// put, so replacing two spaces by one collapses a whole run. Updates text in place and
// returns it. search must be non-empty and must not occur in replacement.
QString ReplaceAll(QString& text, const QString& search, const QString& replacement);

// The text without its last character; empty stays empty.
QString DropLastChar(const QString& text);

// text.toLower(), which looks every character up in Unicode's tables, with a short way for
// the ASCII text that nearly every name is.
QString LowerCase(const QString& text);

}  // namespace velmor
