#pragma once
// The Outcomes section: one card per outcome statistic the backend measured (coin, timeframe,
// direction and event: samples, success rate, average return, favourable and adverse excursion),
// then the workspace's simulated trades of the window. It lays the backend's figures out as
// given and computes nothing.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace l10n { class AppLocalizations; }

namespace sig {

class ScannerIntelligenceState;

struct OutcomeCardTexts {
    QString title;
    QString samples;
    QString success;
    QString averageReturn;
    QString excursion;
};
// A missing percent reads "—%"; a missing event "Not set".
OutcomeCardTexts outcomeCardTexts(const l10n::AppLocalizations &l, const ScannerOutcomeRow &row);

struct OutcomeTradeTexts {
    bool up = false;  // only a direction of exactly "LONG"
    QColor color;
    QString title;     // "<symbol> · <entry time> · <entry> → <exit or Open>"
    QString subtitle;  // "SL <sl> · TP <tp> · <exit reason label, else status label>"
    QString trailing;  // "PnL <pnl>", or "—"
};
// The entry time shows in the user's time zone `timeZone`.
OutcomeTradeTexts outcomeTradeTexts(const l10n::AppLocalizations &l, const ScannerTradeOutcome &trade, const QString &timeZone);

class ScannerOutcomesView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "scanner-outcomes";
    static constexpr char kCards[] = "scanner-outcomes-cards";
    static constexpr char kTradesHeading[] = "scanner-outcomes-trades-heading";
    static constexpr char kEmpty[] = "scanner-outcomes-empty";
    static QString cardKey(int index) { return QStringLiteral("scanner-outcome-card:") + QString::number(index); }
    static QString tradeKey(int index) { return QStringLiteral("scanner-outcome-trade:") + QString::number(index); }

    explicit ScannerOutcomesView(QWidget *parent = nullptr);
    void show(const ScannerIntelligenceState &state);

private:
    void rebuild(const ScannerIntelligenceState &state);

    QVBoxLayout *m_column;
    QString m_key;
};

} // namespace sig
