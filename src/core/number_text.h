#pragma once
// The one number-text helper: decimal texts rounded half away from zero on the
// exact decimal value of a double (0.125 -> "0.13", 2.675 -> "2.67").
#include <QString>

namespace numtext {

// Fixed number of decimals. Non-finite values give "NaN", "Infinity" or "-Infinity". A negative
// value that rounds to zero keeps its sign ("-0.00"); negative zero itself gives "0.00". From a
// magnitude of 1e21 on, the shortest exponent form that reads back as the value ("1e+21").
QString fixed(double value, int decimals);

// Significant digits (1..21); switches to the exponent form d.ddde+N when the
// exponent is below -6 or not below the number of digits.
QString precision(double value, int digits);

// Exponent form with the given digits after the point: "1.23e+4", "5.0e-7".
QString exponential(double value, int fractionDigits);

// The shortest text that reads back as the same double, with at least one decimal ("0.236",
// "65000.0"); magnitudes below 1e-6 or from 1e21 on in the exponent form ("5e-7", "1.5e+21").
QString shortest(double value);

// Exact decimal expansion of a finite double, without exponent ("0.1000000000000000055511...").
QString exactDecimal(double value);

// What a shown number is for a value that is not finite (a NaN or an infinity in a reply, or a
// product of a reply's number that overflowed, such as a probability of 1e307 times 100): "—".
// Formatters of a reply's numbers test their result, not only their input.
QString notFiniteText();
// fixed(value, decimals) followed by `suffix`; "—" alone for a value that is not finite.
QString finiteFixed(double value, int decimals, const QString &suffix = QString());
// precision(value, digits) followed by `suffix`; "—" alone for a value that is not finite.
QString finitePrecision(double value, int digits, const QString &suffix = QString());

} // namespace numtext
