#pragma once
// The short number texts that dashboards, charts, tables and alerts show, over the number-text
// helper: prices, amounts, compact volumes, and the loose numbers that arrive as JSON or text.
//
// A value exactly at a band limit takes the lower band: formatAmount(1000) is "1000.00",
// formatPrice(100) is "100.00", formatPrice(1) is "1", formatCompactNumber(1e6) is "1000.00K".
#include <QString>

#include <optional>
#include <variant>

class QRegularExpression;
namespace boost::json { class value; }

namespace numtext {

// A number, a text that holds one, or nothing.
class LooseNumber {
public:
    LooseNumber() = default;
    LooseNumber(std::nullopt_t) {}
    LooseNumber(double v) : m_value(v) {}
    LooseNumber(int v) : m_value(double(v)) {}
    LooseNumber(long v) : m_value(double(v)) {}
    LooseNumber(long long v) : m_value(double(v)) {}
    LooseNumber(std::optional<double> v) { if (v) m_value = *v; }
    LooseNumber(const QString &text) : m_value(text) {}
    LooseNumber(const char *text) : m_value(QString::fromUtf8(text)) {}
    // A JSON number or text; any other JSON value (and null) is nothing.
    static LooseNumber fromJson(const boost::json::value *v);

    const std::variant<std::monostate, double, QString> &value() const { return m_value; }

private:
    std::variant<std::monostate, double, QString> m_value;
};

// Nothing gives nothing; a number is returned as it is; a text loses every "," and "$", is
// trimmed, and is read as an integer, else as a floating-point number ("1e3" is 1000); an
// empty text, a lone "-" or anything unreadable gives nothing.
std::optional<double> parseLooseNumber(const LooseNumber &value);

// Every formatter below shows "—" for a value that is not finite (a "NaN" text, an infinity).
//
// Quantities, volumes and sizes: "0" for nothing and zero; above 1000 no decimals; above 1 two
// decimals; otherwise three significant digits without trailing zeros.
QString formatAmount(const LooseNumber &value);
// "—" for nothing and non-finite values, "0" for zero; above 100 two decimals; above 1 four
// decimals trimmed to at least two; otherwise six significant digits trimmed.
QString formatPrice(const LooseNumber &value);
// "-" for nothing; above 1e9, 1e6, 1e3 two decimals and "B", "M", "K"; below, formatAmount.
QString formatCompactNumber(const LooseNumber &value);
// "-" for nothing, else two decimals.
QString formatTwoDecimalsOrDash(const LooseNumber &value);
// Seven significant digits of a JSON number ("65432.10", "1.234568e+7"); "—" for anything but a
// finite number (a numeric text too).
QString formatSevenDigits(const boost::json::value *value);
// "▲1.23%", "▼0.50%", "0.00%" (also for -0): the sign mark, the magnitude with two decimals
// rounded half away from zero, then "%".
QString formatSignedPercent(double x);

// Removes trailing zeros while more than `minDecimals` digits follow the point, then a bare point.
// A text without a point, or in exponent form, is returned unchanged.
QString trimTrailingZeros(const QString &text, int minDecimals);
// Every trailing "0", then a trailing "." (for texts that match decimalTextPattern()).
QString stripTrailingZeros(const QString &text);

// The lower-cased name holds "price" or "pnl", or is one of sl, tp, tp2, tp3, trailing_sl,
// avg_win, avg_loss.
bool isPriceLikeColumn(const QString &name);
// The lower-cased name ends with "_pct".
bool isPercentColumn(const QString &name);

// "#,##0.00######" in en_US: digits grouped by three with ",", "." as the decimal point, at least
// two and at most eight decimals (rounded half away from zero).
class PriceNumberFormat {
public:
    QString format(double value) const;
};
const PriceNumberFormat &priceNumberFormat();

// ^-?\d+\.\d+$
const QRegularExpression &decimalTextPattern();

} // namespace numtext
