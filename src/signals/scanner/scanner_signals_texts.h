#pragma once
// The Scanner Signals vocabulary as the card shows it: the trend labels and colours, the coin
// options of the symbol pick, the filter summary and the row tooltip (plain text).
#include "signals/scanner/scanner_signals_types.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

class QWidget;

namespace l10n { class AppLocalizations; }

namespace sig {

// The label of a trend code (ALL as "All") in the catalogue's language.
QString scannerTrendLabel(const l10n::AppLocalizations &l, const QString &code);
// BULLISH: the rising colour (#4CAF50 / #F44336 by the colour convention); BEARISH: the falling
// one; MIXED: the caution role (#FFA000 by default); anything else: the neutral role (#9E9E9E).
QColor scannerTrendColor(const QString &code);
// The net's colour: rising above 0, falling below, `muted` at 0.
QColor scannerNetColor(qint64 net, const QColor &muted);
// The pick's options: (value, label), "All" for "ALL", else the pair label.
QList<QPair<QString, QString>> scannerSymbolOptions(const l10n::AppLocalizations &l, const QStringList &available,
                                                    const QString &symbol);
// "All" or the pair label of the symbol, then " · " and the sort's label unless it is "ALL".
QString scannerSignalsFilterSummary(const l10n::AppLocalizations &l, const QString &symbol, const QString &sort);
// The eight lines of a row's tooltip, joined by line breaks (plain text: the caller escapes it for
// a rich-text tooltip).
QString scannerSignalTooltip(const QWidget *context, const ScannerSignalRow &row);

} // namespace sig
