#pragma once
// One backend signal value as the label routines read it, and the five keys they form from it.
// The key forms differ on purpose, each is part of the behaviour of the routines that use it:
//   code key          normalizeCodeKey: trimmed, upper case, "-", "/" and each run of white space
//                     turned into "_" (the table-and-column tables, the code search)
//   field key         trimmed, upper case, each "-" and each single blank turned into "_", "/"
//                     kept (the column tables of formatSignalFieldValue, formatSignalStatus)
//   tag key           trimmed, upper case, each "-" turned into "_", blanks kept (formatIndicatorTag)
//   direction key     trimmed, upper case (formatDirection)
//   participation key upper case, not trimmed (formatParticipationAction)
#include "core/json.h"

#include <QString>

#include <optional>

namespace sig {

// A value that came from JSON: a text, a number, a flag, anything else, or absent (a missing key
// and null read the same). Cheap to copy; holds no reference to the JSON it was made from.
class SignalValue {
public:
    SignalValue() = default;
    SignalValue(std::nullopt_t) {}
    SignalValue(const json::Value *value);
    SignalValue(const json::Value &value) : SignalValue(&value) {}
    SignalValue(const QString &text) : m_kind(Kind::Text), m_text(text) {}
    SignalValue(const char *text) : m_kind(Kind::Text), m_text(QString::fromUtf8(text)) {}
    SignalValue(const std::optional<QString> &text);

    bool isAbsent() const { return m_kind == Kind::Absent; }
    // The value converted to text (json::compactText: "1.0" for the real 1, "true" for a flag),
    // not trimmed; the empty text when absent.
    const QString &text() const { return m_text; }
    // The value text: text() trimmed of blanks, tabs and line breaks.
    QString trimmedText() const { return m_text.trimmed(); }
    // A JSON flag; nothing for any other value.
    std::optional<bool> flag() const;
    // A JSON number; nothing for any other value (a text that holds a number included).
    std::optional<double> number() const;
    bool isText() const { return m_kind == Kind::Text; }

private:
    enum class Kind { Absent, Text, Number, Flag, Other };
    Kind m_kind = Kind::Absent;
    QString m_text;
    double m_number = 0;
};

QString normalizeCodeKey(const QString &text);
// The text trimmed and in upper / lower case; ASCII texts take a quick path (the tables compare
// many short codes), others go through QString's Unicode case mapping.
QString upperTrimmed(const QString &text);
QString lowerTrimmed(const QString &text);
// Each run of white space (line breaks included) as one blank.
QString collapseBlankRuns(const QString &text);
QString fieldKey(const QString &valueText);
QString tagKey(const QString &valueText);
QString directionKey(const QString &valueText);
QString participationKey(const SignalValue &value);

} // namespace sig
