/*
 * Reduces a JSON value to a kind, a text and a number, and turns texts into the key forms used for
 * label lookups. The constructors do the JSON reading once; afterwards the accessors only test the
 * kind. The key functions build on one trimming and case-changing routine and differ in what they
 * do with blanks, dashes and slashes.
 */
#include "signal_vocabulary/signal_keys.h"

#include "core/json_coercion.h"

namespace sig {

SignalValue::SignalValue(const json::Value *value)
{
    // A null pointer and a JSON null both keep the member defaults: kind Absent, empty text,
    // number 0.
    if (!value || value->is_null())
        return;
    m_text = json::compactText(value);
    if (value->is_string()) {
        m_kind = Kind::Text;
    } else if (value->is_bool()) {
        m_kind = Kind::Flag;
        m_number = value->get_bool() ? 1 : 0;
    } else if (value->is_number()) {
        m_kind = Kind::Number;
        m_number = value->to_number<double>();
    } else {
        m_kind = Kind::Other;
    }
}

SignalValue::SignalValue(const std::optional<QString> &text)
{
    // A present but empty text is still Text, so isAbsent() is false for it.
    if (text) {
        m_kind = Kind::Text;
        m_text = *text;
    }
}

std::optional<bool> SignalValue::flag() const
{
    // Flags share m_number with real numbers, as 1 or 0; the kind test in both accessors keeps
    // true from being read as the number 1.
    if (m_kind != Kind::Flag)
        return std::nullopt;
    return m_number != 0;
}

std::optional<double> SignalValue::number() const
{
    if (m_kind != Kind::Number)
        return std::nullopt;
    return m_number;
}

namespace {

bool isAsciiText(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAsciiBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The text trimmed with its ASCII letters in one case, in one pass over an ASCII text and without
// a copy when nothing changes; other texts go through QString's Unicode mapping.
template<bool Upper>
QString caseTrimmed(const QString &text)
{
    const QChar *d = text.constData();
    qsizetype begin = 0, end = text.size();
    while (begin < end && isAsciiBlank(d[begin].unicode()))
        ++begin;
    while (end > begin && isAsciiBlank(d[end - 1].unicode()))
        --end;
    bool changes = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = d[i].unicode();
        // One non-ASCII character, a no-break space at the edge included, hands the whole original
        // text to Qt, whose trimming and case mapping know such characters.
        if (c >= 0x80)
            return Upper ? text.trimmed().toUpper() : text.trimmed().toLower();
        changes = changes || (Upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z'));
    }
    // Without a case change the text itself is returned, sharing its data, unless blanks were cut
    // off.
    if (!changes)
        return begin == 0 && end == text.size() ? text : text.sliced(begin, end - begin);
    QString out(end - begin, Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = d[i].unicode();
        if (Upper)
            o[i - begin] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
        else
            o[i - begin] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

} // namespace

QString upperTrimmed(const QString &text) { return caseTrimmed<true>(text); }
QString lowerTrimmed(const QString &text) { return caseTrimmed<false>(text); }

QString collapseBlankRuns(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace)
                out += QLatin1Char(' ');
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

QString normalizeCodeKey(const QString &text)
{
    const QString upper = upperTrimmed(text);
    // Sized by the upper-case text, which Unicode mapping can make longer than the input. Each
    // character writes at most one, so n never passes the end; the unused tail is cut off below.
    QString key(upper.size(), Qt::Uninitialized);
    QChar *out = key.data();
    qsizetype n = 0;
    bool inSpace = false;
    for (const QChar c : upper) {
        if (c.isSpace()) {
            if (!inSpace)
                out[n++] = QLatin1Char('_');
            inSpace = true;
            continue;
        }
        // A dash ends a blank run and gets its own "_": "TP hit" becomes "TP_HIT", but "A - B"
        // becomes "A___B".
        inSpace = false;
        out[n++] = (c == QLatin1Char('-') || c == QLatin1Char('/')) ? QChar(QLatin1Char('_')) : c;
    }
    key.truncate(n);
    return key;
}

QString fieldKey(const QString &valueText)
{
    QString key = upperTrimmed(valueText);
    // Looping over a non-const string detaches it from shared data, so a key without dashes or
    // blanks skips the loop.
    if (key.contains(QLatin1Char('-')) || key.contains(QLatin1Char(' '))) {
        for (QChar &c : key)
            if (c == QLatin1Char('-') || c == QLatin1Char(' '))
                c = QLatin1Char('_');
    }
    return key;
}

QString tagKey(const QString &valueText)
{
    QString key = upperTrimmed(valueText);
    if (key.contains(QLatin1Char('-')))
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
    return key;
}

QString directionKey(const QString &valueText) { return upperTrimmed(valueText); }

QString participationKey(const SignalValue &value)
{
    // Not trimmed: a value with blanks around it has no label.
    const QString text = value.text();
    // upperTrimmed would remove outer blanks, so it is used only where there are none; otherwise
    // toUpper keeps them.
    return isAsciiText(text) && text.trimmed().size() == text.size() ? upperTrimmed(text) : text.toUpper();
}

} // namespace sig
