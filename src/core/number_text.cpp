/*
 * Turns doubles into decimal text without going through a binary rounding step. fixed(),
 * precision() and exponential() first expand the value into its full decimal digits with exact(),
 * then cut that digit string and round it by hand in increment(); exactDecimal() prints the
 * expansion uncut. shortest() instead takes the round-trip digits of std::to_chars and only places
 * the point. Non-finite values are turned away at the top of each public formatter, so the helpers
 * below them work on finite numbers only.
 */
#include "core/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace numtext {
namespace {

// For non-finite values only: a finite number would come out as an infinity. NaN is tested first
// because every comparison with it is false, so it would otherwise read "Infinity".
QString nonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// Digits of |v| exactly, as integer part and fraction part.
struct Decimal {
    std::string intPart;   // no leading zeros except a lone "0"
    std::string fracPart;  // may be empty
    bool negative = false;
};

// Needs a finite value. The sign is kept apart from the digits and is also set for negative zero,
// so callers decide whether a minus is shown.
Decimal exact(double v)
{
    Decimal d;
    d.negative = std::signbit(v);
    char buf[1200];
    // |v| is m * 2^(e - 53) with m a whole number of 53 bits: 2^-k has k fraction digits, so
    // 53 - e less m's trailing zero bits are all the digits it has (1074 at most, for the
    // smallest subnormal). Asking for more only writes zeros, and costs as many digits.
    int e = 0;
    const double f = std::frexp(std::fabs(v), &e);
    const auto m = std::uint64_t(std::ldexp(f, 53));
    // For 0.125, frexp gives 0.5 and e = -2, so m is 2^52 with 52 trailing zero bits, and 53 + 2 -
    // 52 = 3 digits. Whole numbers can come out negative here and are clamped to 0.
    const int digits = m == 0 ? 0 : std::clamp(53 - e - std::countr_zero(m), 0, 1074);
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, digits);
    std::string s(buf, res.ptr);
    const auto dot = s.find('.');
    d.intPart = s.substr(0, dot);
    d.fracPart = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    while (!d.fracPart.empty() && d.fracPart.back() == '0')
        d.fracPart.pop_back();
    return d;
}

// Adds one to a string of decimal digits, returning the carry-out.
bool increment(std::string &digits)
{
    // The carry runs from the last digit: "129" becomes "130" and stops, while "99" becomes "00"
    // and returns true, leaving the caller to put the 1 in front.
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

} // namespace

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // The signed value is passed here, so to_chars writes the minus itself; `decimals` plays no
    // part in this branch.
    if (std::fabs(value) >= 1e21) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        return QString::fromLatin1(buf, int(res.ptr - buf));
    }
    // A negative count would turn into a huge size in the size_t conversions below.
    decimals = std::max(0, std::min(decimals, 100));
    Decimal d = exact(value);
    std::string frac = d.fracPart;
    if (frac.size() < size_t(decimals))
        frac.append(size_t(decimals) - frac.size(), '0');
    // One digit decides, because the expansion is exact: 0.125 at two decimals has "5" next and
    // goes up, while 2.675 is stored as 2.67499... and has "4" next, so it stays 2.67.
    const bool roundUp = frac.size() > size_t(decimals) && frac[size_t(decimals)] >= '5';
    frac.resize(size_t(decimals));
    std::string digits = d.intPart + frac;
    // Integer and fraction digits are rounded as one string so that a carry crosses the point: 9.5
    // at no decimals turns "9" into "0", and the inserted 1 makes it "10". The split below counts
    // from the right and so still fits the longer string.
    if (roundUp && increment(digits))
        digits.insert(digits.begin(), '1');
    std::string intPart = digits.substr(0, digits.size() - size_t(decimals));
    std::string fracPart = digits.substr(digits.size() - size_t(decimals));
    if (intPart.empty())
        intPart = "0";
    std::string out;
    // Tests the original value, not the rounded digits or d.negative: -0.001 keeps its minus, and
    // negative zero, which is not below 0, gets none.
    if (value < 0)
        out += '-';
    out += intPart;
    if (decimals > 0)
        out += '.' + fracPart;
    return QString::fromStdString(out);
}

namespace {

// Rounds |value| to `digits` significant digits; returns the digit string and the decimal exponent
// of its first digit.
std::pair<std::string, int> significant(double value, int digits)
{
    // For 0.03125 and three digits, the digits "003125" lose two leading zeros, which takes the
    // exponent from 0 to -2; "312" is followed by "5" and becomes "313".
    Decimal d = exact(value);
    std::string all = d.intPart + d.fracPart;
    int exponent = int(d.intPart.size()) - 1;
    size_t lead = 0;
    while (lead < all.size() && all[lead] == '0') {
        ++lead;
        --exponent;
    }
    // Zero has no first significant digit, so it is given as all zeros with exponent 0.
    if (lead == all.size())
        return {std::string(size_t(digits), '0'), 0};
    std::string sig = all.substr(lead);
    if (sig.size() < size_t(digits))
        sig.append(size_t(digits) - sig.size(), '0');
    const bool roundUp = sig.size() > size_t(digits) && sig[size_t(digits)] >= '5';
    sig.resize(size_t(digits));
    // A carry out of the first digit means all digits were 9. For 99.5 at two digits, "99" becomes
    // "00", then "100", then "10" with the exponent raised from 1 to 2, so the digit count stays
    // the same.
    if (roundUp && increment(sig)) {
        sig.insert(sig.begin(), '1');
        sig.pop_back();
        ++exponent;
    }
    return {sig, exponent};
}

QString withExponent(bool negative, const std::string &sig, int exponent)
{
    std::string out = negative ? "-" : "";
    out += sig[0];
    if (sig.size() > 1)
        out += '.' + sig.substr(1);
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(std::abs(exponent));
    return QString::fromStdString(out);
}

} // namespace

QString precision(double value, int digits)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    digits = std::max(1, std::min(digits, 21));
    const bool negative = std::signbit(value) && value != 0;
    auto [sig, exponent] = significant(value, digits);
    if (value == 0)
        exponent = 0;
    // The exponent is the one after rounding: 99.5 at two digits has exponent 2 by now and gives
    // "1.0e+2", not "100".
    if (exponent < -6 || exponent >= digits)
        return withExponent(negative, sig, exponent);
    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        // Exponent -1 puts the first digit right after the point, and each step below adds one
        // zero: "313" with exponent -2 gives "0.0313".
        out += "0." + std::string(size_t(-exponent - 1), '0') + sig;
    } else {
        out += sig.substr(0, size_t(exponent) + 1);
        if (sig.size() > size_t(exponent) + 1)
            out += '.' + sig.substr(size_t(exponent) + 1);
    }
    return QString::fromStdString(out);
}

QString exponential(double value, int fractionDigits)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    fractionDigits = std::max(0, std::min(fractionDigits, 20));
    const bool negative = std::signbit(value) && value != 0;
    // The digit before the point counts as significant too, hence one more: 12345 with two
    // fraction digits is rounded to "123", exponent 4, and gives "1.23e+4".
    auto [sig, exponent] = significant(value, fractionDigits + 1);
    if (value == 0)
        exponent = 0;
    return withExponent(negative, sig, exponent);
}

QString exactDecimal(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    Decimal d = exact(value);
    // The minus follows the sign bit, so negative zero gives "-0" here, unlike in fixed() and
    // precision().
    QString out = QString::fromStdString((d.negative ? "-" : "") + d.intPart);
    if (!d.fracPart.empty())
        out += QLatin1Char('.') + QString::fromStdString(d.fracPart);
    return out;
}

QString shortest(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0)
        return sign + QStringLiteral("0.0");
    // The shortest round-trip digits and their exponent: d.ddd e N.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    const auto e = s.find('e');
    // to_chars writes 65000 as "6.5e+04"; without the point the digits are "65" and the exponent
    // is 4.
    std::string digits = s.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(s.substr(e + 1));
    std::string out;
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        // Number of digits before the point. 65000 needs 5 and has "65", so three zeros and ".0"
        // are added; 1234.5 needs 4 of "12345", and the rest follows the point.
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole)
            out = digits + std::string(whole - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, whole) + '.' + digits.substr(whole);
    } else {
        out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    return sign + QString::fromLatin1(out.c_str());
}

QString notFiniteText() { return QStringLiteral("\u2014"); }

QString finiteFixed(double value, int decimals, const QString &suffix)
{
    return std::isfinite(value) ? fixed(value, decimals) + suffix : notFiniteText();
}

QString finitePrecision(double value, int digits, const QString &suffix)
{
    return std::isfinite(value) ? precision(value, digits) + suffix : notFiniteText();
}

} // namespace numtext
