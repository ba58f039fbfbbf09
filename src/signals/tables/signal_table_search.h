#pragma once
// What the search box of the signal tables browser sends: the typed text turned into the codes a
// column may hold whose code or label matches it (the tables hold LONG, 1, 0 and empty cells
// while the grid shows "Long", "Yes" and "Not set"). Plain functions of their arguments.
#include <QString>
#include <QStringList>

namespace l10n { class AppLocalizations; }

namespace sig {

// The codes the search tries for a column (its name trimmed and lower-cased), every list whose
// condition the name meets, one after another, each verbatim and in its own order ("CLOSED" and
// "closed" both; the 69 indicator tags).
QStringList candidateCodesForColumn(const QString &column);

// Whether the search reads a column as a flag (yes "1", no "0").
bool isSearchFlagColumn(const QString &column);
// Whether a column holds indicator tags (EMA_BULL_CROSS, ...).
bool isIndicatorTagColumn(const QString &column);

// The search values of a typed text for a column of a table, in the catalogue's language; empty
// when the trimmed text is empty. The code search of the vocabulary first, then the empty-cell
// marker, the flag codes, the candidate codes by code or label, the indicator-tag spelling with
// underscores, and last the text itself.
QStringList resolveSearchValues(const l10n::AppLocalizations &l, const QString &table, const QString &column,
                                const QString &text);

} // namespace sig
