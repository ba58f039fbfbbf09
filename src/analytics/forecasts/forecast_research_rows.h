#pragma once
// The historical research of a coin, kept apart from live evidence: the warning notes, the timing,
// coverage, sample-capacity, paired comparison and variant tables, and the replay of recorded
// trade entries under assumed costs. Plain values; the card frames them.
#include "analytics/forecasts/forecast_card_rows.h"

namespace analytics {

struct ResearchElement {
    enum class Kind { Note, Warning, Panel };
    Kind kind = Kind::Note;
    QString text; // a note's text
    // A panel: its id, title and icon over one table; columns per horizon when `perHorizon`.
    QString id;
    QString title;
    QString icon;
    bool perHorizon = false;
    MetricsTableModel table;
};

struct ResearchSection {
    QString title;
    QString subtitle;
    QList<ResearchElement> children; // empty: no section
};

QString researchRunStatusText(const QString &code, const l10n::AppLocalizations &t);
QString coverageStatusText(const QString &code, const l10n::AppLocalizations &t);

// The section of the symbol's historical research; no children when it is empty.
ResearchSection historicalResearchSection(const QString &symbol, const ForecastResearch &research, const ForecastCardContext &c);

} // namespace analytics
