#include "signal_vocabulary/signal_keys.h"

#include "core/json_coercion.h"

namespace sig {

SignalValue::SignalValue(const json::Value *value)
{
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
    if (text) {
        m_kind = Kind::Text;
        m_text = *text;
    }
}

std::optional<bool> SignalValue::flag() const
{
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

QString normalizeCodeKey(const QString &text)
{
    const QString upper = text.trimmed().toUpper();
    QString key;
    key.reserve(upper.size());
    bool inSpace = false;
    for (const QChar c : upper) {
        if (c.isSpace()) {
            if (!inSpace)
                key += QLatin1Char('_');
            inSpace = true;
            continue;
        }
        inSpace = false;
        key += (c == QLatin1Char('-') || c == QLatin1Char('/')) ? QChar(QLatin1Char('_')) : c;
    }
    return key;
}

QString fieldKey(const QString &valueText)
{
    QString key = valueText.trimmed().toUpper();
    for (QChar &c : key)
        if (c == QLatin1Char('-') || c == QLatin1Char(' '))
            c = QLatin1Char('_');
    return key;
}

QString tagKey(const QString &valueText)
{
    QString key = valueText.trimmed().toUpper();
    key.replace(QLatin1Char('-'), QLatin1Char('_'));
    return key;
}

QString directionKey(const QString &valueText) { return valueText.trimmed().toUpper(); }

QString participationKey(const SignalValue &value) { return value.text().toUpper(); }

} // namespace sig
