#pragma once
// The short texts of a shadow book's figures: R multiples with their sign and tone, numbers with
// a unit, entry lateness, the timing against the control book, the entry funnel with the entry
// blocker vocabulary, and the guard split, over the figures and sections the book and trade rows
// were read into (shadow_books_types.h); an absent figure reads "—" where it is written.
#include "signals/shadow_books/shadow_books_types.h"

#include <QColor>
#include <QString>

namespace l10n { class AppLocalizations; }

namespace sig {

// "+1.50R", "-0.25R", "0.00R"; "—" when absent.
QString formatSignedR(const ShadowFigure &value);

// Which market colour an R multiple is written in; the view maps Rising and Falling to the
// user's up and down colours, Plain keeps the default text colour.
enum class RTone { Plain, Rising, Falling };
RTone rValueTone(const ShadowFigure &value);
// Rising and Falling in the user's up and down colours; Plain as an invalid colour (the default).
QColor rToneColor(RTone tone);

// The value with the given decimals followed directly by the suffix; "—" alone when absent.
QString formatNumberWithSuffix(const ShadowFigure &value, int decimals, const QString &suffix);
// "0.40 ATR (12.50%)"; the part in brackets only when the percent is present.
QString formatLateness(const ShadowFigure &atr, const ShadowFigure &percent);

// The `versus_control`, `funnel` and `guard_split` sections of a book.
QString describeLeadLag(const ShadowLeadLag &versusControl, const l10n::AppLocalizations &l);
QString describeEntryFunnel(const ShadowEntryFunnel &funnel, const l10n::AppLocalizations &l);
QString describeGuardSplit(const ShadowGuardSplit &guardSplit, const l10n::AppLocalizations &l);

// The label of an entry blocker code, read on its head (the part before the first ":", "(" or
// blank, after trimming and upper-casing).
QString shadowBlockerLabel(const QString &code, const l10n::AppLocalizations &l);

} // namespace sig
