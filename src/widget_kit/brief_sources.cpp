/*
 * Reads which side, long or short, a row holds for a fixed list of sources, and builds the two Qt
 * rows that show it: clickable coloured bars and the short names of their columns. The key list
 * ties everything together: sides are collected, bars built and labels laid out by walking it in
 * the same order, so an index means the same source in all three. Both rows use equal stretch and
 * the same trailing 4 px gap, which keeps each name over its bar. A click on a bar hands its key
 * to the caller's callback.
 */
#include "widget_kit/brief_sources.h"

#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "widget_kit/signed_value_color.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace widget_kit {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is also the column order on screen.
const QStringList &briefSourceKeys()
{
    static const QStringList keys{QStringLiteral("market_confirmation"), QStringLiteral("market_pulse"),
                                  QStringLiteral("trend_tracker"),       QStringLiteral("price_oi"),
                                  QStringLiteral("scanner_breakout"),    QStringLiteral("source_agreement")};
    return keys;
}

std::optional<QString> longShortSide(const json::Value &row, const QString &sourceKey)
{
    const json::Object *sides = json::object(json::find(row, QStringLiteral("sides")));
    if (!sides)
        return std::nullopt;
    // The match is exact and case-sensitive: a value such as "long" or "NEUTRAL" ends as no side,
    // just like a missing entry.
    const QString side = json::compactText(json::find(*sides, sourceKey));
    if (side == QLatin1String("LONG") || side == QLatin1String("SHORT"))
        return side;
    return std::nullopt;
}

// Sources without a side still get an entry, so position i in the result belongs to key i.
// Skipping them would shift later sides onto the wrong bars.
QList<std::optional<QString>> briefSourceSides(const json::Value &row)
{
    QList<std::optional<QString>> sides;
    sides.reserve(briefSourceKeys().size());
    for (const QString &key : briefSourceKeys())
        sides.append(longShortSide(row, key));
    return sides;
}

QString sourceFullName(const l10n::AppLocalizations &texts, const QString &key)
{
    if (key == QLatin1String("market_confirmation")) return texts.sourceConfirmation();
    if (key == QLatin1String("market_pulse")) return texts.sourceMarketPulse();
    if (key == QLatin1String("trend_tracker")) return texts.sourceTrendTracker();
    if (key == QLatin1String("price_oi")) return texts.sourcePriceOi();
    if (key == QLatin1String("scanner_breakout")) return texts.sourceBreakout();
    if (key == QLatin1String("source_agreement")) return texts.sourceAgreement();
    // A key without a translation is shown as it is, so the bar's tooltip is not left blank.
    return key;
}

QString sourceShortName(const l10n::AppLocalizations &texts, const QString &key)
{
    if (key == QLatin1String("market_confirmation")) return texts.sourceShortConfirm();
    if (key == QLatin1String("market_pulse")) return texts.sourceShortPulse();
    if (key == QLatin1String("trend_tracker")) return texts.sourceShortTrend();
    if (key == QLatin1String("price_oi")) return texts.sourceShortPriceOi();
    if (key == QLatin1String("scanner_breakout")) return texts.sourceShortBreakout();
    if (key == QLatin1String("source_agreement")) return texts.sourceShortSources();
    return key;
}

// ---- Source readings -----------------------------------------------------------------------------

namespace {

// One bar of the strip as a button: the whole 32 px high area takes clicks and keyboard focus,
// though only a thin bar is painted in it.
class BriefSourceSegment : public QAbstractButton {
public:
    // The gap lies inside the segment instead of in the layout's spacing, so neighbouring segments
    // touch and a click between two bars still lands on one of them.
    BriefSourceSegment(const QColor &color, bool gapAtEnd, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_color(color), m_gap(gapAtEnd ? 4 : 0)
    {
        setFixedHeight(32);
        setFocusPolicy(Qt::StrongFocus);
        // Ignoring the width hint leaves the column width to the layout's stretch alone.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // The bar is 8 px high and centred: at the fixed height of 32 it starts at y = 12.
        const QRect bar(0, (height() - 8) / 2, width() - m_gap, 8);
        p.drawRoundedRect(bar, 4, 4);
        if (hasFocus()) {
            p.setPen(QPen(ui::theme().colors().primary, 1));
            p.setBrush(Qt::NoBrush);
            // A 1 px outline is drawn one pixel past the rectangle's right and bottom edges, so
            // the rectangle is shrunk by one to stay inside the widget.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor m_color;
    int m_gap;
};

// A column's short name: small muted text in at most two lines, its font scaled down until the
// text fits the column ("Breakout" was cut to "Breakou" in a 700 px brief).
class BriefColumnLabel : public QLabel {
public:
    static constexpr double kBasePx = 10;
    static constexpr double kSmallestPx = 6;
    static constexpr double kStepPx = 0.5;
    static constexpr int kMostLines = 2;

    explicit BriefColumnLabel(const QString &text) : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFont(ui::theme().font(kBasePx, QFont::Medium));
    }

    // Whether `text` fits `width` in at most two lines in `font`.
    static bool fits(const QString &text, const QFont &font, int width)
    {
        const QFontMetrics metrics(font);
        // The height given is practically unlimited, so the result tells how many lines the
        // wrapped text needs. Wrapping does not split a word, so one long word shows up as a width
        // above the column's.
        const QRect laidOut = metrics.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, text);
        return laidOut.width() <= width && laidOut.height() <= kMostLines * metrics.lineSpacing();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    // A style change can bring another font with it, so the size is chosen again. The fonts set by
    // fit() arrive as a different event type and do not lead back here.
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::StyleChange)
            fit();
    }

private:
    void fit()
    {
        // The contents width leaves out the right margin that the header sets as column gap.
        // Before the first layout it can be 0, and then there is nothing to fit to.
        const int width = contentsRect().width();
        if (width <= 0)
            return;
        // The smallest size is the fallback when no candidate fits; the text may then still be
        // cut.
        QFont chosen = ui::theme().font(kSmallestPx, QFont::Medium);
        // Tries 10, 9.5, 9 and so on down to 6 and takes the first that fits, so the largest
        // fitting size wins. Steps of 0.5 are exact in binary, so 6 itself is tried too.
        for (double px = kBasePx; px >= kSmallestPx; px -= kStepPx) {
            const QFont candidate = ui::theme().font(px, QFont::Medium);
            if (fits(text(), candidate, width)) {
                chosen = candidate;
                break;
            }
        }
        // Setting a font can trigger a new layout and another resize; leaving an unchanged font
        // alone ends that cycle.
        if (chosen != font())
            setFont(chosen);
    }
};

} // namespace

SourceAgreementStrip::SourceAgreementStrip(QString keyPrefix, const QList<std::optional<QString>> &sides, std::function<void(const QString &)> onTap,
                                           QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList &keys = briefSourceKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys[i];
        // A list shorter than the keys yields no side here instead of an index error, and the bar
        // is drawn neutral with a dash.
        const std::optional<QString> side = sides.value(i);
        const bool isLong = side == QLatin1String("LONG");
        const bool isShort = side == QLatin1String("SHORT");
        const QString arrow = isLong ? QStringLiteral("▲") : isShort ? QStringLiteral("▼") : QStringLiteral("–");
        const QColor color = isLong ? signedUpColor() : isShort ? signedDownColor() : ui::theme().colors().outline;
        const QString label = sourceFullName(l10n::catalogueOf(this), key) + QLatin1Char(' ') + arrow;
        // The segment is made without a parent; adding it to the layout below gives it to the
        // strip, which then deletes it.
        auto *segment = new BriefSourceSegment(color, i < keys.size() - 1);
        segment->setObjectName(keyPrefix + QStringLiteral("-widget:") + key);
        segment->setAccessibleName(label);
        segment->setToolTip(label);
        segment->setText(label);
        // The bar itself under its own key, for what shows.
        auto *bar = new QWidget(segment);
        bar->setObjectName(keyPrefix + QStringLiteral("-segment:") + key);
        bar->setProperty("sideColor", color);
        bar->setProperty("arrow", arrow);
        // The segment paints the visible bar itself. This child stays hidden and only carries the
        // colour and arrow as properties.
        bar->hide();
        // The callback and the key are captured by copy, as the click comes long after the
        // constructor has returned. An empty callback makes the click do nothing.
        connect(segment, &QAbstractButton::clicked, this, [onTap, key] {
            if (onTap)
                onTap(key);
        });
        layout->addWidget(segment, 1);
    }
}

SourceColumnHeader::SourceColumnHeader(QString keyPrefix, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList &keys = briefSourceKeys();
    for (int i = 0; i < keys.size(); ++i) {
        auto *label = new BriefColumnLabel(sourceShortName(l10n::catalogueOf(this), keys[i]));
        // Muted, without a text role: the role's font size would override the fitted font.
        ui::setTone(label, ui::Tone::Muted);
        label->setObjectName(keyPrefix + QStringLiteral("-label:") + keys[i]);
        // The same 4 px that the strip's segments leave free on the right, and likewise none after
        // the last column.
        label->setContentsMargins(0, 0, i < keys.size() - 1 ? 4 : 0, 0);
        layout->addWidget(label, 1);
    }
}

} // namespace widget_kit
