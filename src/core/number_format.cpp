/*
 * Formats numbers for display, starting from input that may be a number, a text or nothing. Most
 * formatters first pass their LooseNumber through parseLooseNumber, then choose the decimals by
 * the size of the value, and each decides for itself what to show when no number could be read.
 * The rounding itself is left to the numtext helpers such as fixed and precision. Column name
 * tests and a grouped price format complete the set.
 */
#include "core/number_format.h"

#include "core/json.h"
#include "core/number_text.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace numtext {

LooseNumber LooseNumber::fromJson(const boost::json::value *v)
{
    if (!v)
        return {};
    if (v->is_double())
        return v->get_double();
    // Integers become doubles, which are exact only up to 2^53: 9007199254740993 turns into
    // 9007199254740992.
    if (v->is_int64())
        return double(v->get_int64());
    if (v->is_uint64())
        return double(v->get_uint64());
    if (v->is_string())
        return json::toQString(v->get_string());
    // Null, booleans, lists and objects count as no number.
    return {};
}

namespace {

std::optional<double> readLooseNumberText(QString text)
{
    // Every comma is taken as a grouping mark wherever it stands, so "$1,234.50" becomes "1234.50"
    // and "1,5" becomes "15".
    text.remove(QLatin1Char(',')).remove(QLatin1Char('$'));
    text = text.trimmed();
    if (text.isEmpty() || text == QLatin1String("-"))
        return std::nullopt;
    // Past this check each character is exactly one Latin-1 byte, so the conversion below cannot
    // replace anything.
    for (QChar c : text)
        if (c.unicode() > 127)
            return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (*begin == '+')
        ++begin;  // an explicit plus sign reads like none
    if (begin == end)
        return std::nullopt;
    long long whole = 0;
    // The whole text must be used up: "1234.50" stops at the point and "12%" at the sign. The
    // first is then read as a real, the second fails there too. An integer too large for long long
    // also falls through to the real.
    if (auto r = std::from_chars(begin, end, whole); r.ec == std::errc() && r.ptr == end)
        return double(whole);
    double real = 0;
    // from_chars accepts "inf" and "nan", so a parsed number may still be non-finite and the
    // formatters have to test for that.
    if (auto r = std::from_chars(begin, end, real); r.ec == std::errc() && r.ptr == end)
        return real;
    return std::nullopt;
}

} // namespace

std::optional<double> parseLooseNumber(const LooseNumber &value)
{
    const auto &v = value.value();
    if (const double *d = std::get_if<double>(&v))
        return *d;
    if (const QString *s = std::get_if<QString>(&v))
        return readLooseNumberText(*s);
    return std::nullopt;
}

QString formatAmount(const LooseNumber &value)
{
    const std::optional<double> parsed = parseLooseNumber(value);
    // An unreadable value and a zero both show as "0", whereas formatPrice shows a dash for the
    // former.
    if (!parsed || *parsed == 0)
        return QStringLiteral("0");
    const double v = *parsed;
    if (!std::isfinite(v))
        return notFiniteText();
    // The limits are strict: exactly 1000 still gets two decimals, and exactly 1 goes on to the
    // three significant digits below.
    if (std::fabs(v) > 1000)
        return fixed(v, 0);
    if (std::fabs(v) > 1)
        return fixed(v, 2);
    QString s = precision(v, 3);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

QString formatPrice(const LooseNumber &value)
{
    const std::optional<double> parsed = parseLooseNumber(value);
    if (!parsed || !std::isfinite(*parsed))
        return QStringLiteral("\u2014");
    const double v = *parsed;
    if (v == 0)
        return QStringLiteral("0");
    if (std::fabs(v) > 100)
        return fixed(v, 2);
    // Between 1 and 100 up to four decimals are shown but at least two: 1.5 becomes "1.5000" and
    // is trimmed to "1.50".
    if (std::fabs(v) > 1)
        return trimTrailingZeros(fixed(v, 4), 2);
    return trimTrailingZeros(precision(v, 6), 0);
}

QString formatCompactNumber(const LooseNumber &value)
{
    const std::optional<double> parsed = parseLooseNumber(value);
    if (!parsed)
        return QStringLiteral("-");
    const double v = *parsed;
    if (!std::isfinite(v))
        return notFiniteText();
    struct Band {
        double threshold;
        char suffix;
    };
    // The order matters, as the first band exceeded wins: 1500000 is not above 1e9 but is above
    // 1e6, and gives "1.50M". Exactly 1000 exceeds no band and goes to formatAmount.
    static constexpr Band bands[] = {{1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}};
    for (const Band &b : bands)
        if (std::fabs(v) > b.threshold)
            return fixed(v / b.threshold, 2) + QLatin1Char(b.suffix);
    return formatAmount(v);
}

QString formatTwoDecimalsOrDash(const LooseNumber &value)
{
    const std::optional<double> parsed = parseLooseNumber(value);
    if (!parsed)
        return QStringLiteral("-");
    return finiteFixed(*parsed, 2);
}

QString formatSevenDigits(const boost::json::value *value)
{
    boost::json::error_code ec;
    // to_number reports an error for anything but a JSON number, so a text such as "1.5" shows the
    // dash here, unlike in the LooseNumber formatters.
    const double d = value ? value->to_number<double>(ec) : 0;
    if (!value || ec || !std::isfinite(d))
        return QStringLiteral("\u2014");
    return precision(d, 7);
}

QString formatSignedPercent(double x)
{
    if (!std::isfinite(x))
        return notFiniteText();
    QString text;
    if (x > 0)
        text = QStringLiteral("\u25B2");
    else if (x < 0)
        text = QStringLiteral("\u25BC");
    // The arrow already carries the sign, so the magnitude is printed: -2.5 gives a down arrow and
    // "2.50%". A negative zero is replaced by 0.0 and gets no arrow.
    text += fixed(x == 0 ? 0.0 : std::fabs(x), 2);
    return text + QLatin1Char('%');
}

QString trimTrailingZeros(const QString &text, int minDecimals)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Without a point the zeros belong to the whole part, and with an exponent the last digits
    // belong to the exponent; cutting either would change the value.
    if (point < 0 || text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E')))
        return text;
    QString s = text;
    while (s.size() - point - 1 > minDecimals && s.endsWith(QLatin1Char('0')))
        s.chop(1);
    // With minDecimals 0, "3.000" is cut to "3." and the bare point goes here.
    if (s.size() - point - 1 == 0)
        s.chop(1);
    return s;
}

QString stripTrailingZeros(const QString &text)
{
    QString s = text;
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

bool isPriceLikeColumn(const QString &name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("price")) || n.contains(QLatin1String("pnl")))
        return true;
    // These names must match whole, since a short one like "tp" also occurs inside unrelated
    // words.
    static const QStringList exact = {QStringLiteral("sl"), QStringLiteral("tp"), QStringLiteral("tp2"),
                                      QStringLiteral("tp3"), QStringLiteral("trailing_sl"),
                                      QStringLiteral("avg_win"), QStringLiteral("avg_loss")};
    return exact.contains(n);
}

// A name such as "pnl_pct" passes both this test and isPriceLikeColumn, so a caller using both has
// to decide which one counts first.
bool isPercentColumn(const QString &name) { return name.toLower().endsWith(QLatin1String("_pct")); }

QString PriceNumberFormat::format(double value) const
{
    if (!std::isfinite(value))
        return notFiniteText();
    // Starting from eight decimals and keeping at least two guarantees a point in the text, which
    // the split below relies on.
    const QString digits = trimTrailingZeros(fixed(value, 8), 2);
    if (digits.contains(QLatin1Char('e')))
        return digits;  // 1e21 and beyond
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    // The minus sign is left out of the grouping, otherwise -123 would come out as "-,123".
    const QString whole = digits.mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: for "1234567" that is
        // before index 1 and index 4, giving "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += whole.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + digits.mid(point);
}

const PriceNumberFormat &priceNumberFormat()
{
    static const PriceNumberFormat format;
    return format;
}

const QRegularExpression &decimalTextPattern()
{
    // Digits are required on both sides of the point, so "-12.50" matches but "12", ".5" and "1e5"
    // do not. The static keeps one compiled pattern for all calls.
    static const QRegularExpression pattern(QStringLiteral("^-?\\d+\\.\\d+$"));
    return pattern;
}

} // namespace numtext
