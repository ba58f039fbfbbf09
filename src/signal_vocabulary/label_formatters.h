#pragma once
// The labels of one backend signal value in the catalogue's language: the common direction label,
// one table cell chosen by its column (and first by its table), generic statuses, indicator tags
// and Price/OI participation codes. Plain functions of their arguments; none fails. The value text
// is the value converted to text and trimmed; an absent value gives the empty text.
#include "signal_vocabulary/signal_keys.h"

#include <QString>

#include <functional>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

using OptionalLabel = std::optional<QString>;

// Long, Short, Bullish (BULL, or holding BULLISH), Bearish, Neutral; an empty value gives the
// fallback or Neutral; any other value its own text. UP and DOWN are not direction codes here.
QString formatDirection(const l10n::AppLocalizations &l, const SignalValue &value,
                        const std::optional<QString> &fallback = std::nullopt);
// The four participation codes, compared untrimmed; anything else, absent included, is Neutral.
QString formatParticipationAction(const l10n::AppLocalizations &l, const SignalValue &value);
// The status rows by field key; the empty text for an empty value; any other value its own text.
QString formatSignalStatus(const l10n::AppLocalizations &l, const SignalValue &value);
// The indicator tag rows by tag key; the fallback ("-") for an empty value; any other value with
// blanks for "_".
QString formatIndicatorTag(const l10n::AppLocalizations &l, const SignalValue &value,
                           const QString &fallback = QStringLiteral("-"));
// The label of a value whose meaning depends on its table and column (both trimmed and compared
// in lower case); none for an absent table, an empty value or a pair without a row.
OptionalLabel formatTableSpecificValue(const l10n::AppLocalizations &l, const std::optional<QString> &table,
                                       const QString &column, const SignalValue &value);
// One table cell: the table's label, else "Not set" for an absent value (even with a fallback),
// else the fallback (or the value text) for an empty value, else the column rules, else the fallback.
QString formatSignalFieldValue(const l10n::AppLocalizations &l, const QString &column, const SignalValue &value,
                               const std::optional<QString> &fallback = std::nullopt,
                               const std::optional<QString> &table = std::nullopt);

// formatSignalFieldValue for the cells of one column, row after row: the column's and the table's
// rules are looked up once, and the fallback is made only for a cell that shows it (none: the
// value text).
class SignalFieldFormatter {
public:
    SignalFieldFormatter(const l10n::AppLocalizations &l, const QString &column,
                         const std::optional<QString> &table = std::nullopt);
    QString format(const SignalValue &value, const std::function<QString()> &fallback) const;

private:
    using TableRule = OptionalLabel (*)(const l10n::AppLocalizations &, const QString &, const QString &);
    const l10n::AppLocalizations &m_l;
    QString m_table;
    QString m_column;
    TableRule m_rule = nullptr;
};

// The MACD profile presets (balanced_intraday, Time-to-Market, ...) by field key.
OptionalLabel formatPresetLabel(const l10n::AppLocalizations &l, const QString &key);

} // namespace sig
