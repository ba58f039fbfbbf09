#pragma once
// The legends of the Scanner Intelligence sections: a wrapping row of small entries, each a
// sample (a swatch, a line or marker glyphs) and its label. Rotation Map: the three direction
// colours and the caution frame of cells with events; Scanner Confluence: the directions; the
// Opportunity Funnel: bullish and bearish; Signal Replay: the marks of the replay chart, drawn by
// the breakout chart's own marker and glyph painters (the trade entry only when the reply lists
// trades). The other sections have none, and then the page offers no legend toggle.
#include "core/json.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "widget_kit/charts/breakout_markers.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

using LegendGlyph = std::variant<widget_kit::LegendMarkerPainter, widget_kit::LegendDotPainter, widget_kit::TradeEntryLegendPainter>;

struct ScannerLegendEntry {
    enum class Kind { Swatch, OutlinedSwatch, Line, Marker };
    Kind kind = Kind::Swatch;
    QString label;
    QColor color;            // swatch and line
    double thickness = 2;    // line
    QString key;             // markers: "replay-legend:<kind>"
    std::vector<LegendGlyph> glyphs;  // markers, side by side
};

inline constexpr char kReplayLegendKeyPrefix[] = "replay-legend:";

// The entries of a section, in order (none for the Summary, Outcomes and Breakout Lifecycle).
std::vector<ScannerLegendEntry> buildSectionLegend(const l10n::AppLocalizations &l, IntelligenceView view,
                                                   const std::optional<ScannerIntelligenceReply> &data);

// One entry: its sample, then its label in the smallest label style.
class ScannerLegendEntryView : public QWidget {
    Q_OBJECT
public:
    explicit ScannerLegendEntryView(ScannerLegendEntry entry, QWidget *parent = nullptr);
    const ScannerLegendEntry &entry() const { return m_entry; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double sampleWidth() const;
    double gap() const;

    ScannerLegendEntry m_entry;
};

// The wrapping row: 12 px between entries, 4 px between lines.
class ScannerLegendView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "scanner-intelligence-legend";

    explicit ScannerLegendView(QWidget *parent = nullptr);
    void setEntries(std::vector<ScannerLegendEntry> entries);
    QList<ScannerLegendEntryView *> entryViews() const;

private:
    QString m_signature;
};

} // namespace sig
