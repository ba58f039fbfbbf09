#pragma once
// The one way a JSON value becomes a text or an integer where a reply or a stored record may
// hold either form ("7", 7, 7.0): every reader of such values goes through these two.
#include "core/json.h"

#include <QString>

#include <optional>

namespace json {

// A string as it is, an integer in decimal, a real in its shortest form ("1.5", "1e+21"), a boolean
// as "true"/"false", an object or a list as its JSON text; nothing for null or an absent value.
std::optional<QString> textOf(const Value *value);

// An integer as it is, a real truncated towards zero, a text (blanks around it allowed) read as a
// decimal integer; nothing for anything else, for non-finite reals and for values outside qint64.
std::optional<qint64> coerceInt(const Value *value);
inline std::optional<qint64> coerceInt(const Value &value) { return coerceInt(&value); }

} // namespace json
