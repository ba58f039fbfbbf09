/*
 * Converts between target prices and ROI on the margin for the new-trade form, working from the
 * raw texts in TradeTargetInputs and keeping no state between calls. The direction and the target
 * side each contribute a sign, and their product tells whether the price has to rise or fall, so
 * one formula serves all four cases. ROI and prices are computed in doubles. The entry deviation
 * warning instead compares digit strings, because binary rounding would change the answer at
 * exactly 1 %.
 */
#include "trades/book/trade_targets.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace trades {

namespace {

// A decimal text as digits x 10^exponent.
struct ScaledDecimal {
    bool negative = false;
    QString digits;  // without leading zeros; "" is zero
    int exponent = 0;
};

// Moves the decimal point into the exponent without rounding: "101.5" becomes digits "1015" with
// exponent -1, and "0.00012" becomes "12" with exponent -5. Text with any other character, such as
// "1,000", gives nothing.
std::optional<ScaledDecimal> parseScaledDecimal(const QString &input)
{
    QString text = input.trimmed();
    ScaledDecimal out;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        out.negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    int exponent = 0;
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = text.mid(e + 1).toInt(&ok);
        // The bound also limits how many zeros compareMagnitudes has to append when it aligns two
        // exponents.
        if (!ok || std::abs(exponent) > 400)
            return std::nullopt;
        text.truncate(e);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    const QString all = whole + fraction;
    for (const QChar c : all) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // Leading zeros must go, because compareMagnitudes takes the longer digit string for the
    // larger number; a zero of any form ends as "".
    qsizetype lead = 0;
    while (lead < all.size() && all.at(lead) == QLatin1Char('0'))
        ++lead;
    out.digits = all.mid(lead);
    out.exponent = exponent - int(fraction.size());
    return out;
}

// Schoolbook multiplication from the last digit, free of overflow for long texts: "99" x 101
// writes 9 and carries 90, writes 9 and carries 99, then writes out the carry, giving "9999". Zero
// stays "", and a positive factor adds no leading zeros.
QString timesSmall(const QString &digits, int factor)
{
    if (digits.isEmpty())
        return {};
    QString out;
    long long carry = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const long long d = (digits.at(i).unicode() - u'0') * (long long)factor + carry;
        out.prepend(QChar(u'0' + char16_t(d % 10)));
        carry = d / 10;
    }
    while (carry > 0) {
        out.prepend(QChar(u'0' + char16_t(carry % 10)));
        carry /= 10;
    }
    return out;
}

// Compares two unsigned values by padding the one with the larger exponent. For 1.5 against 2,
// "15" at -1 meets "2" at 0, which is padded to "20"; the lengths are then equal, so text order is
// number order.
int compareMagnitudes(QString a, int ea, QString b, int eb)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    const int common = std::min(ea, eb);
    a.append(QString(ea - common, QLatin1Char('0')));
    b.append(QString(eb - common, QLatin1Char('0')));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = QString::compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int targetSideSign(TargetSide side) { return side == TargetSide::TakeProfit ? 1 : -1; }

} // namespace

TargetSide sideOfTargetKind(const QString &kind)
{
    return kind == QLatin1String("sl") ? TargetSide::StopLoss : TargetSide::TakeProfit;
}

int leverageValue(const QString &leverageText)
{
    bool ok = false;
    const qlonglong n = leverageText.trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    // Clamping to at least 1 lets the ROI functions divide by the leverage without a zero check.
    return int(std::clamp<qlonglong>(n, 1, kMaxLeverage));
}

std::optional<double> positivePrice(const QString &text)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n) || n <= 0)
        return std::nullopt;
    return n;
}

int directionSign(const QString &direction)
{
    return direction == QLatin1String("SHORT") ? -1 : 1;
}

bool isLeveragePresetSelected(const QString &leverageText, int preset)
{
    return leverageText.trimmed() == QString::number(preset);
}



std::optional<double> roiPercentForPrice(const TradeTargetInputs &in, const QString &targetText, TargetSide side)
{
    const std::optional<double> entry = positivePrice(in.entryText);
    const std::optional<double> target = positivePrice(targetText);
    if (!entry || !target)
        return std::nullopt;
    // With a LONG entry at 100 and leverage 10, a take profit at 105 gives 0.05 x 100 x 10 = 50. A
    // stop loss at 95 also gives 50, since the negative move meets the stop loss's negative sign.
    // A target on the wrong side comes out negative.
    return (*target - *entry) / *entry * directionSign(in.direction) * targetSideSign(side) * 100.0
           * leverageValue(in.leverageText);
}

double priceForRoiPercent(const TradeTargetInputs &in, double roi, TargetSide side)
{
    const double entry = positivePrice(in.entryText).value_or(0);
    // The inverse of roiPercentForPrice: entry 100, ROI 50 and leverage 10 give 100 x (0.05 + 1) =
    // 105 for a LONG take profit and 95 for a SHORT one.
    return entry * (roi / 100.0 / leverageValue(in.leverageText) * targetSideSign(side) * directionSign(in.direction) + 1.0);
}

double roiSliderMax(const TradeTargetInputs &in, TargetSide side)
{
    const bool long_ = directionSign(in.direction) > 0;
    // The price falls for a LONG stop loss and for a SHORT take profit. A fall of 100 % is an ROI
    // of L x 100, so ending one below that keeps the target price above zero: at leverage 10 the
    // slider stops at 999, a fall of 99.9 %.
    const bool priceFalls = (side == TargetSide::StopLoss) == long_;
    const double max = priceFalls ? std::min(leverageValue(in.leverageText) * 100.0 - 1.0, kRoiSliderCeiling)
                                  : kRoiSliderCeiling;
    return std::max(max, 2.0);
}

std::optional<double> isolatedLossLimitPercent(const TradeTargetInputs &in)
{
    if (in.marginMode != QLatin1String("ISOLATED"))
        return std::nullopt;
    // The limit shrinks as leverage grows: 90 at leverage 20, and 0 at 200, where any positive
    // stop loss ROI is beyond it.
    return 100.0 - 0.5 * leverageValue(in.leverageText);
}

bool isBeyondIsolatedLimit(const TradeTargetInputs &in, std::optional<double> stopLossRoi)
{
    const std::optional<double> limit = isolatedLossLimitPercent(in);
    return limit && stopLossRoi && *limit < *stopLossRoi;
}

double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

QString formatTradePrice(double price)
{
    if (!std::isfinite(price))
        return numtext::notFiniteText();
    const double magnitude = std::abs(price);
    // The decimals are chosen before rounding, so 999.99999 still gets four and becomes
    // "1000.0000", then "1000".
    QString text = numtext::fixed(price, magnitude >= 1000 ? 2 : (magnitude >= 1 ? 4 : 8));
    // Zeros are cut only behind a decimal point; otherwise a whole number such as "100" would
    // shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString signedPercentText(double value)
{
    if (!std::isfinite(value))
        return numtext::notFiniteText();
    const QString text = numtext::fixed(value, 2);
    return value > 0 ? QLatin1Char('+') + text : text;
}

double roiSliderValue(const TradeTargetInputs &in, const QString &targetText, TargetSide side)
{
    const std::optional<double> r = roiPercentForPrice(in, targetText, side);
    if (!r)
        return 1;
    // A target on the wrong side has a negative ROI and rests at 1. std::clamp needs its upper
    // bound not to be below the lower one, which roiSliderMax ensures by returning at least 2.
    return std::clamp(*r, 1.0, roiSliderMax(in, side));
}

std::optional<RoiLabelNumbers> roiLabelNumbers(const TradeTargetInputs &in, const QString &targetText, TargetSide side)
{
    const std::optional<double> r = roiPercentForPrice(in, targetText, side);
    if (!r)
        return std::nullopt;
    // A stop loss's ROI is positive on the losing side, so it is negated for display: an ROI of 50
    // at leverage 10 is shown as "-50.00" with a price move of "-5.00".
    const double v = side == TargetSide::TakeProfit ? *r : -*r;
    return RoiLabelNumbers{signedPercentText(v), signedPercentText(v / leverageValue(in.leverageText))};
}

std::optional<int> compareScaledDecimals(const QString &a, int ma, const QString &b, int mb)
{
    const std::optional<ScaledDecimal> x = parseScaledDecimal(a);
    const std::optional<ScaledDecimal> y = parseScaledDecimal(b);
    if (!x || !y)
        return std::nullopt;
    const QString xd = timesSmall(x->digits, ma), yd = timesSmall(y->digits, mb);
    // A zero carries no sign here, so "-0" and "0" compare as equal.
    const bool xn = x->negative && !xd.isEmpty(), yn = y->negative && !yd.isEmpty();
    if (xn != yn)
        return xn ? -1 : 1;
    const int c = compareMagnitudes(xd, x->exponent, yd, y->exponent);
    // Between two negative numbers the larger magnitude is the smaller value, so the result is
    // reversed.
    return xn ? -c : c;
}

std::optional<EntryDeviation> entryPriceDeviation(const TradeTargetInputs &in)
{
    const std::optional<double> entry = positivePrice(in.entryText);
    if (!in.livePrice || !entry || !(*in.livePrice > 0))
        return std::nullopt;
    const QString live = numtext::shortest(*in.livePrice);
    const QString entryText = in.entryText.trimmed();
    const bool isShort = in.direction == QLatin1String("SHORT");
    const bool isLong = in.direction == QLatin1String("LONG");
    // d > 0.01 is 100 x entry > 101 x live; d < -0.01 is 100 x entry < 99 x live.
    bool warns = false;
    // An entry of 1.01 against a live price of 1 compares 101 with 101 and does not warn, whereas
    // in doubles 1.01 - 1 comes out slightly above 0.01. A text that cannot be compared counts as
    // equal and gives no warning.
    if (isLong)
        warns = compareScaledDecimals(entryText, 100, live, 101).value_or(0) > 0;
    else if (isShort)
        warns = compareScaledDecimals(entryText, 100, live, 99).value_or(0) < 0;
    if (!warns)
        return std::nullopt;
    // The double result only feeds the displayed figure; the decision to warn has already been
    // made on the decimal texts.
    const double d = (*entry - *in.livePrice) / *in.livePrice;
    return EntryDeviation{isLong, numtext::finiteFixed(std::abs(d * 100.0), 2)};
}

} // namespace trades
