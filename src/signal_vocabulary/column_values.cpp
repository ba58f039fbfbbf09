/*
 * Turns a cell's value into display text by rules chosen from its column name, and sorts timeframe
 * names into a fixed order. Prices and percentages, whether held as a number or as text, pass
 * through one lenient parser before they are formatted, and a value that does not parse becomes a
 * dash. The functions share only constant lookup data, so they can be called in any order.
 */
#include "signal_vocabulary/column_values.h"

#include "core/number_format.h"
#include "core/number_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace sig {

namespace {

numtext::LooseNumber looseNumberOf(const SignalValue &value)
{
    if (const std::optional<double> n = value.number())
        return *n;
    if (value.isText())
        return value.text();
    return {};
}

int timeframeRank(const QString &tf)
{
    static const QStringList order = {QStringLiteral("5m"),  QStringLiteral("15m"), QStringLiteral("30m"),
                                      QStringLiteral("1h"),  QStringLiteral("2h"),  QStringLiteral("4h"),
                                      QStringLiteral("6h"),  QStringLiteral("8h"),  QStringLiteral("12h"),
                                      QStringLiteral("1d")};
    const qsizetype i = order.indexOf(tf);
    // A name outside the list ranks 10, one past 1d at 9, so it sorts after the listed ones.
    return i < 0 ? int(order.size()) : int(i);
}

} // namespace

QString formatPriceValue(const SignalValue &value)
{
    const std::optional<double> number = numtext::parseLooseNumber(looseNumberOf(value));
    if (!number)
        return QStringLiteral("-");
    if (!std::isfinite(*number))
        return numtext::notFiniteText();
    return numtext::priceNumberFormat().format(*number).trimmed();
}

QString formatColumnValue(const QString &column, const SignalValue &value)
{
    if (column == QLatin1String("leverage")) {
        const QString text = value.text();
        bool ok = false;
        // Without a point indexOf gives -1 and left(-1) keeps the whole text: "20" gives 20x,
        // "10.75" gives 10x, "abc" gives 1x.
        const qint64 whole = text.left(text.indexOf(QLatin1Char('.'))).trimmed().toLongLong(&ok);
        return QString::number(ok ? whole : 1) + QLatin1Char('x');
    }
    if (numtext::isPriceLikeColumn(column))
        return formatPriceValue(value);
    if (numtext::isPercentColumn(column)) {
        const std::optional<double> number = numtext::parseLooseNumber(looseNumberOf(value));
        return number ? numtext::finiteFixed(*number, 2) : QStringLiteral("-");
    }
    const QString text = value.text();
    // The pattern's match costs more than the whole cell otherwise: only a text with a point can match.
    if (text.contains(QLatin1Char('.')) && numtext::decimalTextPattern().match(text).hasMatch())
        return numtext::stripTrailingZeros(text);
    return text;
}

QStringList orderTimeframes(const QStringList &timeframes)
{
    QStringList out;
    for (const QString &tf : timeframes) {
        const QString t = tf.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int ra = timeframeRank(a), rb = timeframeRank(b);
        if (ra != rb)
            return ra < rb;
        // Equal ranks mean two unlisted names, since duplicates are gone; they compare as text, so
        // "1w" comes before "3d".
        return ra == timeframeRank(QString()) && a < b;
    });
    return out;
}


} // namespace sig
