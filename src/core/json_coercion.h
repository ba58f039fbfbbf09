#pragma once
// The one way a JSON value becomes a text or a number where a reply or a stored record may hold
// either form ("7", 7, 7.0): the readers of such values go through these, and every text of a JSON
// value that is shown or written to a file is compactText.
#include "core/json.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace json {

// A string as it is, an integer in decimal, a real in its shortest form ("1.5", "1e+21"), a boolean
// as "true"/"false", an object or a list as its JSON text; nothing for null or an absent value.
std::optional<QString> textOf(const Value *value);

// An integer as it is, a real truncated towards zero, a text (blanks around it allowed) read as a
// decimal integer; nothing for anything else, for non-finite reals and for values outside qint64.
std::optional<qint64> coerceInt(const Value *value);
inline std::optional<qint64> coerceInt(const Value &value) { return coerceInt(&value); }

// The loose whole-number reader: coerceInt, with 0 for nothing (a real truncates toward zero; a
// fraction text such as "12.5", a boolean or an object gives 0).
qint64 parseIntLoose(const Value *value);
inline qint64 parseIntLoose(const Value &value) { return parseIntLoose(&value); }

// The loose real reader: a finite JSON number as it is, a text (blanks around it allowed) that
// reads whole as a decimal number; 0 for anything else.
double parseDoubleLoose(const Value *value);
inline double parseDoubleLoose(const Value &value) { return parseDoubleLoose(&value); }

// The text of a value as the user sees it and as a CSV cell holds it: a string as it is, an
// integer in decimal, a real in numtext::shortest ("37.5", "65000.0", "5e-7"; never the "3.75E1"
// of the JSON writer), "true"/"false", a list or an object as compact JSON whose reals are written
// the same way; the empty text for null and for nothing.
QString compactText(const Value *value);
inline QString compactText(const Value &value) { return compactText(&value); }

// The text of a member as a reply's reader shows it: textOf (a string as it is, a number in its
// shortest form); "" when absent or null. Every reader of a text at a key goes through these two
// or one of the named readers below.
QString memberText(const Object &row, std::string_view key);
// The same, `fallback` when the member is absent or null.
QString memberTextOr(const Object &row, std::string_view key, const QString &fallback);
// The entries of a list that are objects, in order (pointers into `value`); nothing for a
// value that is not a list.
std::vector<const Object *> rowList(const Value *value);
// The text form of each entry of a list, empty texts left out; nothing for a non-list.
QStringList textList(const Value *value);

// True when the object holds `key` with a value other than null.
inline bool hasValue(const Object &object, std::string_view key)
{
    const Value *value = object.if_contains(key);
    return value && !value->is_null();
}

// The readers of a text at a key whose rule differs from memberText's, each named for its rule.
// A string member as it is; `fallback` for anything else, a number included (an id or a code that
// must come as a string reads as nothing when it comes as 7).
QString memberString(const Object &row, std::string_view key, const QString &fallback = {});
// memberText, `fallback` also when the text is empty: a cell that shows a dash for nothing.
QString filledMemberTextOr(const Object &row, std::string_view key, const QString &fallback);
// compactText of the member ("65000.0", "[1.5]"); "" when absent or null.
QString memberCompactText(const Object &row, std::string_view key);
// The same, `fallback` when the member is absent or null.
QString memberCompactTextOr(const Object &row, std::string_view key, const QString &fallback);
// memberCompactText without the blanks around it.
QString trimmedMemberText(const Object &row, std::string_view key);

} // namespace json
