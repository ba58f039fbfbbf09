/*
 * Builds the colour key of a scanner section and draws it as small samples with captions.
 * buildSectionLegend turns a section, and for replay the reply as well, into plain entries;
 * ScannerLegendView::setEntries makes one child widget per entry inside a flow layout, and each
 * child measures and paints itself. Sample colours are resolved while the entries are built, so a
 * changed palette reaches them only through newly built entries passed to setEntries. The
 * caption's font and colour are instead looked up at every paint.
 */
#include "signals/intelligence/scanner_legends.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signals/intelligence/scanner_view_body.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"

#include <QPainter>

namespace sig {

namespace legend_parts {

inline constexpr double kSwatchSide = 10;
inline constexpr double kSwatchRadius = 3;
inline constexpr double kOutlineWidth = 2;
inline constexpr double kLineWidth = 14;
// Side of the square each marker glyph is painted in, and also the least height of an entry, so a
// small caption font cannot clip the glyphs.
inline constexpr double kMarkerBox = 13;
inline constexpr double kSampleGap = 4;
inline constexpr double kMarkerGap = 3;
inline constexpr int kEntryGap = 12;
inline constexpr int kLineGap = 4;
inline constexpr double kEarlyDotRadius = 3;
inline constexpr double kConfidenceDotRadius = 1.5;

ScannerLegendEntry legendSwatch(const QString &label, const QColor &color, bool outlined = false)
{
    ScannerLegendEntry e;
    e.kind = outlined ? ScannerLegendEntry::Kind::OutlinedSwatch : ScannerLegendEntry::Kind::Swatch;
    e.label = label;
    e.color = color;
    return e;
}

ScannerLegendEntry legendLine(const QString &label, const QColor &color, double thickness)
{
    ScannerLegendEntry e;
    e.kind = ScannerLegendEntry::Kind::Line;
    e.label = label;
    e.color = color;
    e.thickness = thickness;
    return e;
}

// The entry's own colour stays unset because each glyph carries its colours. The key, prefix plus
// kind, later becomes the widget's object name, so a kind must be unique within one legend for
// lookups by name to find a single entry.
ScannerLegendEntry legendMarker(const QString &label, const char *kind, std::vector<LegendGlyph> glyphs)
{
    ScannerLegendEntry e;
    e.kind = ScannerLegendEntry::Kind::Marker;
    e.label = label;
    e.key = QString::fromLatin1(kReplayLegendKeyPrefix) + QString::fromLatin1(kind);
    e.glyphs = std::move(glyphs);
    return e;
}

// Without a reply, or with an empty trade list, the answer is false and the replay legend leaves
// out its trade entry.
bool legendHasTrades(const std::optional<ScannerIntelligenceReply> &data)
{
    return data && !data->outcomes.trades.empty();
}

// Entries appear in the order they are pushed, with the optional trade entry last. Direction is
// shown by colour: a marker drawn for both directions gets two glyphs, up before down, while WATCH
// samples only the up colour and FAILED only the down colour.
std::vector<ScannerLegendEntry> replayLegendEntries(const l10n::AppLocalizations &l, const std::optional<ScannerIntelligenceReply> &data)
{
    const QColor up = widget_kit::conventionUpColor();
    const QColor down = widget_kit::conventionDownColor();
    const ui::ColorScheme &c = ui::theme().colors();
    const widget_kit::BreakoutMarkerColors scheme{c.surface, c.error};
    // A code without a line style of its own falls back to a default PointMarker, so the entry
    // still has a glyph to paint.
    const auto status = [&](const char *code, const QColor &color) -> LegendGlyph {
        return widget_kit::LegendMarkerPainter{
            widget_kit::breakoutLevelLineStyle(QString::fromLatin1(code), color, scheme).value_or(widget_kit::PointMarker{})};
    };
    std::vector<ScannerLegendEntry> entries;
    entries.push_back(legendLine(l.siLegendPrice(), settings::chartRoleColor(settings::ChartColor::PriceLine, QColor(0x38, 0xBD, 0xF8)), 3));
    entries.push_back(legendLine(l.siLegendSupport(), up, 2));
    entries.push_back(legendLine(l.siLegendResistance(), down, 2));
    entries.push_back(legendMarker(l.siLegendEarlyWarning(), "early",
                             {widget_kit::LegendDotPainter{up, kEarlyDotRadius}, widget_kit::LegendDotPainter{down, kEarlyDotRadius}}));
    entries.push_back(legendMarker(l.siLegendBreakoutWatch(), "WATCH", {status("WATCH", up)}));
    entries.push_back(legendMarker(l.siLegendBreakoutBreakdown(), "BREAKOUT", {status("BREAKOUT", up), status("BREAKOUT", down)}));
    entries.push_back(legendMarker(l.siLegendConfirmed(), "CONFIRMED", {status("CONFIRMED", up), status("CONFIRMED", down)}));
    entries.push_back(legendMarker(l.siLegendFailed(), "FAILED", {status("FAILED", down)}));
    entries.push_back(legendMarker(l.siLegendConfidence(), "confidence",
                             {widget_kit::LegendDotPainter{
                                 settings::chartRoleColor(settings::ChartColor::ConfidenceLine, QColor(0xA7, 0x8B, 0xFA)),
                                 kConfidenceDotRadius}}));
    if (legendHasTrades(data))
        entries.push_back(legendMarker(l.siLegendTradeEntry(), "trade", {widget_kit::TradeEntryLegendPainter{}}));
    return entries;
}

} // namespace legend_parts

using namespace legend_parts;

std::vector<ScannerLegendEntry> buildSectionLegend(const l10n::AppLocalizations &l, IntelligenceView view,
                                                   const std::optional<ScannerIntelligenceReply> &data)
{
    // These are lambdas so that a section builds just the swatches it lists, with the direction
    // colours in force at the time of the call.
    const auto bullish = [&] { return legendSwatch(l.siLegendBullish(), scannerDirectionColor(QStringLiteral("BULLISH"))); };
    const auto bearish = [&] { return legendSwatch(l.siLegendBearish(), scannerDirectionColor(QStringLiteral("BEARISH"))); };
    const auto neutral = [&] { return legendSwatch(l.siLegendNeutral(), scannerDirectionColor(QStringLiteral("NEUTRAL"))); };
    switch (view) {
    case IntelligenceView::rotation:
        return {bullish(), bearish(), neutral(),
                legendSwatch(l.siLegendBreakouts(), settings::chartRoleColor(settings::ChartColor::Caution, QColor(0xFF, 0xC1, 0x07)), true)};
    case IntelligenceView::confluence: return {bullish(), bearish(), neutral()};
    case IntelligenceView::funnel: return {bullish(), bearish()};
    case IntelligenceView::replay: return replayLegendEntries(l, data);
    // These sections have no colour key: they leave the switch and return an empty list, which
    // makes setEntries remove whatever was shown before.
    case IntelligenceView::leaders:
    case IntelligenceView::outcomes:
    case IntelligenceView::recentBreakouts: break;
    }
    return {};
}

ScannerLegendEntryView::ScannerLegendEntryView(ScannerLegendEntry entry, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry))
{
    // Swatches and lines have no key and so stay unnamed; markers can be found by theirs.
    if (!m_entry.key.isEmpty())
        setObjectName(m_entry.key);
    // The caption is painted rather than held by a child label, so assistive tools can read it
    // only from here.
    setAccessibleName(m_entry.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Width taken by the sample alone. Markers need one box per glyph, so two glyphs take 26; a marker
// without glyphs still reserves one box of 13. Painting starts the caption from this same value,
// so a new kind must be handled here as well as in paintEvent.
double ScannerLegendEntryView::sampleWidth() const
{
    switch (m_entry.kind) {
    case ScannerLegendEntry::Kind::Swatch:
    case ScannerLegendEntry::Kind::OutlinedSwatch: return kSwatchSide;
    case ScannerLegendEntry::Kind::Line: return kLineWidth;
    case ScannerLegendEntry::Kind::Marker: return kMarkerBox * double(std::max<size_t>(1, m_entry.glyphs.size()));
    }
    return kSwatchSide;
}

double ScannerLegendEntryView::gap() const
{
    return m_entry.kind == ScannerLegendEntry::Kind::Marker ? kMarkerGap : kSampleGap;
}

QSize ScannerLegendEntryView::sizeHint() const
{
    // Must be the font paintEvent uses, or the caption would be measured at one size and drawn at
    // another.
    const QFontMetricsF metrics(ui::font(ui::TextRole::Caption));
    const double width = sampleWidth() + gap() + metrics.horizontalAdvance(m_entry.label);
    // Rounded up, plus one spare pixel against fractional text widths. A two-glyph marker with a
    // caption 40.2 wide needs 26 + 3 + 40.2 = 69.2, giving 70 + 1 = 71.
    return {int(std::ceil(width)) + 1, int(std::ceil(std::max(kMarkerBox, metrics.height())))};
}

void ScannerLegendEntryView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    switch (m_entry.kind) {
    case ScannerLegendEntry::Kind::Swatch:
        p.setPen(Qt::NoPen);
        p.setBrush(m_entry.color);
        p.drawRoundedRect(QRectF(0, middle - kSwatchSide / 2, kSwatchSide, kSwatchSide), kSwatchRadius, kSwatchRadius);
        break;
    case ScannerLegendEntry::Kind::OutlinedSwatch: {
        // A pen is centred on its path, so the rectangle shrinks by half the pen on each side: an
        // 8 by 8 path at offset 1 with a pen of 2 covers 0 to 10, the same extent as a filled
        // swatch.
        const double inset = kOutlineWidth / 2;
        p.setPen(QPen(m_entry.color, kOutlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(inset, middle - kSwatchSide / 2 + inset, kSwatchSide - kOutlineWidth, kSwatchSide - kOutlineWidth),
                          kSwatchRadius, kSwatchRadius);
        break;
    }
    case ScannerLegendEntry::Kind::Line:
        p.fillRect(QRectF(0, middle - m_entry.thickness / 2, kLineWidth, m_entry.thickness), m_entry.color);
        break;
    case ScannerLegendEntry::Kind::Marker: {
        double x = 0;
        for (const LegendGlyph &glyph : m_entry.glyphs) {
            // Each glyph paints from its own origin; save and restore keep its translation, pen
            // and brush from reaching the next glyph or the caption.
            p.save();
            p.translate(x, middle - kMarkerBox / 2);
            std::visit([&p](const auto &painter) { painter.paint(p, QSizeF(kMarkerBox, kMarkerBox)); }, glyph);
            p.restore();
            x += kMarkerBox;
        }
        break;
    }
    }
    p.setFont(ui::font(ui::TextRole::Caption));
    p.setPen(ui::theme().colors().onSurfaceVariant);
    const double left = sampleWidth() + gap();
    p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_entry.label);
}

ScannerLegendView::ScannerLegendView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    new ui::FlowLayout(this, kEntryGap, kLineGap);
}

void ScannerLegendView::setEntries(std::vector<ScannerLegendEntry> entries)
{
    // Rebuilt only when an entry's label, colour or key moved.
    QString signature;
    // The signature is complete before any entry is moved from. The surface colour is included
    // because status glyphs are painted with it yet do not appear in the signature themselves; the
    // up and down colours are covered by the support and resistance lines. HexArgb makes a change
    // of alpha alone count too.
    for (const ScannerLegendEntry &e : entries)
        signature += ui::theme().colors().surface.name() + e.label + QLatin1Char('|') + e.color.name(QColor::HexArgb) + QLatin1Char('|') + e.key + QLatin1Char(';');
    if (signature == m_signature)
        return;
    m_signature = signature;
    // A layout item does not own its widget, so both are deleted. Deleting at once, not later,
    // means entryViews never returns outdated children.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Created without a parent: adding them to the layout makes this view their parent, which
    // entryViews depends on when it searches direct children.
    for (ScannerLegendEntry &e : entries)
        layout()->addWidget(new ScannerLegendEntryView(std::move(e)));
    updateGeometry();
}

QList<ScannerLegendEntryView *> ScannerLegendView::entryViews() const
{
    return findChildren<ScannerLegendEntryView *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace sig
