#pragma once
// The paper-book baselines of a coin: which books are shown (the verified live book first), their
// titles with the book's role, the live-book note and each book's rows per horizon (readiness, the
// trade groups' closed trades, mean R and win rate, trades without a forecast, the aligned
// interval and the calculation time).
#include "analytics/forecasts/forecast_card_rows.h"

namespace analytics {

struct ShadowBaselineBook {
    QString key;
    QString title;
    bool live = false; // the verified live book
    QList<MetricsTableRow> rows;
};

struct ShadowBaselineSection {
    bool liveBookKnown = false; // some record has a live book object
    QString liveNote;           // the note on the live book, empty without a live book object
    bool liveNoteWarning = false;
    QList<ShadowBaselineBook> books; // empty: nothing is shown
};

// `viewIndex` 1 applies the book filter and, with 2, adds the win-rate rows.
ShadowBaselineSection shadowBaselineSection(const QString &symbol, const ForecastEntries &shown, const ForecastCardContext &c,
                                            int viewIndex, const QString &bookFilter);

} // namespace analytics
