#pragma once
// What a picture of Scanner Intelligence says it shows, in place of the tabs and filter bar while
// the page is captured: "Scanner Intelligence · <section>", the coin, timeframe, window and time
// zone, and in Signal Replay how much of the window the replay history covers (the tertiary colour
// when it covers too little).
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace l10n { class AppLocalizations; }

namespace sig {

class ScannerIntelligenceState;
struct ReplayHistoryCoverage;

// "7d" for 168 hours, else the hours and "h".
QString scannerCaptionWindowLabel(int windowHours);
// The present values among the coin ("All" without one), the timeframe, the window and the time
// zone, joined by " · ".
QString scannerCaptionContext(const std::optional<QString> &coin, const QString &allLabel,
                              const std::optional<QString> &timeframe, int windowHours, const QString &timezone);
// "History coverage: 5.50h of 6h", and " · Partial" when it is partial.
QString scannerCoverageText(const l10n::AppLocalizations &l, const ReplayHistoryCoverage &coverage, int windowHours);

class ScannerImageCaption : public QWidget {
    Q_OBJECT
public:
    static constexpr char kCaption[] = "scanner-caption";
    static constexpr char kHeading[] = "scanner-caption-heading";
    static constexpr char kContext[] = "scanner-caption-context";
    static constexpr char kCoverage[] = "scanner-caption-coverage";

    explicit ScannerImageCaption(QWidget *parent = nullptr);

    void show(const ScannerIntelligenceState &state);
    // Whether the shown coverage is partial (the line is hidden without coverage).
    bool coveragePartial() const { return m_partial; }

private:
    QLabel *m_heading;
    QLabel *m_context;
    QLabel *m_coverage;
    bool m_partial = false;
};

} // namespace sig
