#include "signals/breakouts/breakout_feed_widget.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_status_header.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/async.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/symbol_options.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sig {

namespace breakout_widget_parts {

constexpr int kCompactWidth = 600;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}


// The coin of an episode as a link: a click, Enter or Space opens it.
class SymbolLink : public QLabel {
public:
    SymbolLink(const QString &symbol, std::function<void(const QString &)> open)
        : m_symbol(symbol), m_open(std::move(open))
    {
        setObjectName(QString::fromLatin1(kBreakoutSymbolLinkKey));
        ui::setLinkTextStyle(this);
        setTextFormat(Qt::PlainText);
        setText(symbol);
        setContentsMargins(ui::kSpacingXxs, 1, ui::kSpacingXxs, 1);
        if (!symbol.isEmpty() && m_open) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            activate();
        QLabel::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            activate();
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    void activate()
    {
        if (!m_symbol.isEmpty() && m_open)
            m_open(m_symbol);
    }
    QString m_symbol;
    std::function<void(const QString &)> m_open;
};

// A chip: the text in small bold type in the colour, filled at 12 %, a 1 px border at 50 %.
class EpisodeChip : public QWidget {
public:
    EpisodeChip(const QString &text, const QColor &color) : m_text(text), m_color(color)
    {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // Measured once per font: layouts ask many times.
        const QFont font = chipFont();
        if (!m_hint.isValid() || m_hintFont != font) {
            const QFontMetrics metrics(font);
            m_hintFont = font;
            m_hint = QSize(metrics.horizontalAdvance(m_text) + 10 + 2, metrics.height() + 2 + 2);
        }
        return m_hint;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(m_color, 0.5), 1));
        p.setBrush(withAlpha(m_color, 0.12));
        p.drawRoundedRect(box, 9, 9);
        p.setFont(chipFont());
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QFont chipFont() const
    {
        QFont f = ui::font(ui::TextRole::BodySmall);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QString m_text;
    QColor m_color;
    mutable QFont m_hintFont;
    mutable QSize m_hint;
};

// The round badge with the arrow of the direction.
QLabel *directionBadge(bool isLong, const QColor &color, int size)
{
    const int box = size + 2 * ui::kSpacingS;
    const qreal ratio = 2;
    // Drawn once per look: a list's badges are a few looks repeated.
    const QString key = QStringLiteral("breakout-badge:%1:%2:%3").arg(isLong).arg(color.name(QColor::HexArgb)).arg(size);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(int(box * ratio), int(box * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.14));
        p.drawEllipse(QRectF(0, 0, box, box));
        const QIcon icon = ui::materialIcon(isLong ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), color, size);
        icon.paint(&p, QRect(ui::kSpacingS, ui::kSpacingS, size, size));
        p.end();
        QPixmapCache::insert(key, pixmap);
    }
    auto *badge = new QLabel;
    badge->setPixmap(pixmap);
    badge->setFixedSize(box, box);
    badge->setObjectName(isLong ? QStringLiteral("breakout-arrow-up") : QStringLiteral("breakout-arrow-down"));
    return badge;
}

bool episodeHas(const json::Object &episode, const char *key)
{
    const json::Value *value = episode.if_contains(key);
    return value && !value->is_null();
}

} // namespace breakout_widget_parts

using namespace breakout_widget_parts;

namespace breakout_widget_parts {

// The metrics of a card wrapped into lines, painted as one widget (ten label widgets a card, each
// polished by the style sheet, cost more than the card's painting).
class EpisodeMetrics : public QWidget {
public:
    explicit EpisodeMetrics(QList<QPair<QString, QString>> metrics) : m_metrics(std::move(metrics))
    {
        QStringList names;
        for (const auto &[label, value] : m_metrics)
            names << label + QLatin1Char(' ') + value;
        setAccessibleName(names.join(QStringLiteral(", ")));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return placed(width).second; }
    QSize sizeHint() const override
    {
        int width = 0;
        for (int w : measure().widths)
            width += w + kGapX;
        return QSize(std::max(0, width - kGapX), placed(std::max(1, width)).second);
    }
    QSize minimumSizeHint() const override
    {
        int widest = 0;
        for (int w : measure().widths)
            widest = std::max(widest, w);
        return QSize(widest, placed(std::max(1, widest)).second);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ui::ColorScheme &c = ui::theme().colors();
        const QFont regular = labelFont(), strong = valueFont();
        const int base = QFontMetrics(regular).ascent();
        const auto places = placed(width()).first;
        for (int i = 0; i < m_metrics.size(); ++i) {
            const QPoint at = places[size_t(i)];
            p.setFont(regular);
            p.setPen(c.onSurfaceVariant);
            p.drawText(QPoint(at.x(), at.y() + base), m_metrics[i].first + QLatin1Char(' '));
            p.setFont(strong);
            p.setPen(c.onSurface);
            p.drawText(QPoint(at.x() + m_measure.labelWidths[size_t(i)], at.y() + base), m_metrics[i].second);
        }
    }

private:
    static constexpr int kGapX = 10, kGapY = 3;
    static QFont labelFont() { return ui::font(ui::TextRole::Body); }
    static QFont valueFont()
    {
        QFont f = ui::font(ui::TextRole::Body);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    // The widths of the texts, measured once per font (layouts ask for them many times).
    struct Measure {
        QFont font;
        std::vector<int> labelWidths, widths;
        int line = 0;
    };
    const Measure &measure() const
    {
        const QFont regular = labelFont();
        if (m_measure.widths.size() != size_t(m_metrics.size()) || m_measure.font != regular) {
            const QFontMetrics fr(regular), fs(valueFont());
            m_measure.font = regular;
            m_measure.labelWidths.clear();
            m_measure.widths.clear();
            for (const auto &[label, value] : m_metrics) {
                m_measure.labelWidths.push_back(fr.horizontalAdvance(label + QLatin1Char(' ')));
                m_measure.widths.push_back(m_measure.labelWidths.back() + fs.horizontalAdvance(value));
            }
            m_measure.line = std::max(fr.height(), fs.height());
        }
        return m_measure;
    }
    // Each metric's top left and the height of all lines at `width`.
    std::pair<std::vector<QPoint>, int> placed(int width) const
    {
        std::vector<QPoint> out;
        const Measure &m = measure();
        const int line = m.line;
        int x = 0, y = 0;
        for (size_t i = 0; i < m.widths.size(); ++i) {
            const int w = m.widths[i];
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + kGapY;
            }
            out.emplace_back(x, y);
            x += w + kGapX;
        }
        return {out, m_metrics.isEmpty() ? 0 : y + line};
    }
    QList<QPair<QString, QString>> m_metrics;
    mutable Measure m_measure;
};

} // namespace breakout_widget_parts


QWidget *buildEpisodeChip(const QString &text, const std::optional<QColor> &color)
{
    if (text.isEmpty())
        return nullptr;
    return new EpisodeChip(text, color.value_or(ui::theme().colors().outline));
}

QList<QPair<QString, QString>> episodeMetrics(const l10n::AppLocalizations &l, const json::Object &e)
{
    QList<QPair<QString, QString>> metrics;
    metrics.append({l.bfPrice(), formatColumnValue(QStringLiteral("price"), SignalValue(e.if_contains("price")))});
    metrics.append({l.bfBreakoutLevel(),
                    formatColumnValue(QStringLiteral("breakout_level"), SignalValue(e.if_contains("breakout_level")))});
    if (episodeHas(e, "current_price"))
        metrics.append({l.bfCurrent(), formatColumnValue(QStringLiteral("price"), SignalValue(e.if_contains("current_price")))});
    if (episodeHas(e, "level_distance_pct"))
        metrics.append({l.bfFromLevel(), formatEpisodePercent(e.if_contains("level_distance_pct"))});
    if (episodeHas(e, "age_minutes"))
        metrics.append({l.bfAge(), formatEpisodeAge(readIntOrZero(e.if_contains("age_minutes")))});
    if (episodeHas(e, "mfe_pct"))
        metrics.append({l.bfMfe(), formatEpisodePercent(e.if_contains("mfe_pct"))});
    if (episodeHas(e, "mae_pct"))
        metrics.append({l.bfMae(), formatEpisodePercent(e.if_contains("mae_pct"))});
    const qint64 events = readIntOrZero(e.if_contains("event_count"));
    if (events > 1)
        metrics.append({l.bfEvents(), QString::number(events)});
    metrics.append({l.bfVolume(), formatBreakoutNumber(e.if_contains("volume_expansion_ratio"), 2) + QLatin1Char('x')});
    metrics.append({l.bfAtr(), formatBreakoutNumber(e.if_contains("atr_expansion_ratio"), 2) + QLatin1Char('x')});
    const json::Value *aligned = e.if_contains("alignment_timeframes");
    if (aligned && aligned->is_array() && !aligned->as_array().empty()) {
        QStringList entries;
        for (const json::Value &item : aligned->as_array())
            entries.append(json::compactText(item));
        metrics.append({l.bfAligned(), QString::number(entries.size()) + QStringLiteral(" · ") + entries.join(QStringLiteral(", "))});
    }
    return metrics;
}

BreakoutEpisodeCard::BreakoutEpisodeCard(const json::Object &episode, bool compact, const BreakoutFeedView &view,
                                         QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(parent ? parent : this);
    const QString symbol = memberText(episode, "symbol");
    const QString timeframe = memberText(episode, "timeframe");
    const json::Value *directionValue = episode.if_contains("direction");
    const QString direction = directionValue && !directionValue->is_null() ? json::compactText(directionValue) : QString();
    const QString status = episodeStatus(episode);
    m_long = isLongBreakout(direction);
    m_color = breakoutDirectionColor(direction);

    auto *row = new QHBoxLayout(this);
    const int side = compact ? ui::kSpacingM : ui::kSpacingL;
    row->setContentsMargins(side + 3, ui::kSpacingS, side, ui::kSpacingS);
    row->setSpacing(ui::kSpacingL);
    row->addWidget(directionBadge(m_long, m_color, compact ? 18 : 20), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QWidget;
    auto *titleFlow = new ui::FlowLayout(title, 6, 4);
    auto *link = new SymbolLink(symbol, view.onOpenSymbol);
    if (!symbol.isEmpty())
        link->setToolTip(l.bfTrendLanes());
    titleFlow->addWidget(link);
    if (!symbol.isEmpty() && view.makeChartButton)
        if (QWidget *chart = view.makeChartButton(symbol, timeframe.isEmpty() ? std::nullopt : std::optional<QString>(timeframe), 16))
            titleFlow->addWidget(chart);
    if (QWidget *chip = buildEpisodeChip(timeframe, std::nullopt))
        titleFlow->addWidget(chip);
    if (!direction.isEmpty())
        if (QWidget *chip = buildEpisodeChip(formatDirection(l, SignalValue(direction), direction), m_color))
            titleFlow->addWidget(chip);
    if (QWidget *chip = buildEpisodeChip(breakoutLifecycleLabel(l, status), breakoutLifecycleColor(status)))
        titleFlow->addWidget(chip);
    texts->addWidget(title);
    texts->addSpacing(ui::kSpacingXs);
    texts->addWidget(ui::keyed(new EpisodeMetrics(episodeMetrics(l, episode)), QString::fromLatin1(kBreakoutMetricsKey)));
    texts->addSpacing(3);
    const json::Value *detected = episode.if_contains("detected_at");
    const QString detectedText = detected && !detected->is_null() ? json::compactText(detected) : QStringLiteral("—");
    auto *detectedLine = ui::label(ui::TextRole::BodySmall, l.bfDetectedAt() + QStringLiteral(": ") + detectedText, ui::Tone::Muted);
    detectedLine->setTextFormat(Qt::PlainText);
    texts->addWidget(detectedLine);
    row->addLayout(texts, 1);

    auto *confidence = new ui::InfoChip(formatBreakoutNumber(episode.if_contains("confidence"), 1), m_color);
    confidence->setIcon(QStringLiteral("circle"));
    confidence->setChipSize(ui::AppChipSize::Regular);
    row->addWidget(confidence, 0, Qt::AlignVCenter);
}

void BreakoutEpisodeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()), ui::kRadiusM, ui::kRadiusM);
    p.setClipRect(QRect(0, 0, 3, height()));
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(rect()), ui::kRadiusM, ui::kRadiusM);
}

BreakoutFeedWidget::BreakoutFeedWidget(SignalsApi &api, auth::SessionState &session, settings::CardLayoutStore &layouts,
                                       BreakoutFeedView view, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<BreakoutFeedState>(api, session, std::move(view))), m_layouts(layouts)
{
    setObjectName(QString::fromLatin1(kBreakoutFeedKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_filterBar = new ui::CollapsibleFilterBar;
    m_filterBar->setBreakpoint(kCompactWidth);
    m_filterBar->setPadding(QMargins(ui::kSpacingM, 6, ui::kSpacingM, ui::kSpacingS));
    m_controls = ui::keyed(new QWidget, QString::fromLatin1(kBreakoutControlsKey));
    m_controls->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, 6);
    m_controlsFlow = new ui::FlowLayout(m_controls, ui::kSpacingS, ui::kSpacingS);
    QPointer<BreakoutFeedWidget> self(this);
    auto textOf = [](const QVariant &value) {
        return value.isValid() && !value.toString().isEmpty() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    m_timeframe = new ui::CompactDropdown;
    m_timeframe->setOnChanged([self, textOf](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutTimeframe(textOf(v));
    });
    m_direction = new ui::CompactDropdown;
    m_direction->setOnChanged([self, textOf](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutDirection(textOf(v));
    });
    m_status = new ui::CompactDropdown;
    m_status->setOnChanged([self, textOf](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutStatus(textOf(v));
    });
    m_window = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kBreakoutWindowKey));
    connect(m_window, &ui::SegmentedChoice::changed, this, [self](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutWindow(v.toInt());
    });
    // The symbol control sits in a holder so that a new coin can get a new control in place.
    auto *symbolHolder = new QWidget;
    auto *symbolRow = new QHBoxLayout(symbolHolder);
    symbolRow->setContentsMargins(0, 0, 0, 0);
    m_symbolPick = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    symbolRow->addWidget(m_symbolPick);
    m_controlsFlow->addWidget(symbolHolder);
    m_controlsFlow->addWidget(new ui::CompactDropdownField(m_timeframe, 72, 132, l.bfFrom()));
    m_controlsFlow->addWidget(new ui::CompactDropdownField(m_direction, 72, 132, l.bfDirection()));
    m_controlsFlow->addWidget(new ui::CompactDropdownField(m_status, 72, 138, l.bfStatus()));
    m_controlsFlow->addWidget(m_window);
    m_filterBar->setControls(m_controls);
    column->addWidget(m_filterBar);

    m_header = new settings::WidgetStatusHeader;
    m_legend = ui::keyed(new QWidget, QString::fromLatin1(kBreakoutLegendKey));
    auto *legend = new ui::FlowLayout(m_legend, ui::kSpacingM, ui::kSpacingXs);
    m_header->setLeading(m_legend);
    m_header->setBusy(false);
    m_header->setScrollLeading(false);
    column->addWidget(m_header);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_body = new QStackedWidget;
    m_spinner = ui::centredRingPage(kBreakoutSpinnerKey);
    m_body->addWidget(m_spinner);
    m_retryPane = new QWidget;
    auto *retry = new QVBoxLayout(m_retryPane);
    retry->addStretch(1);
    m_retry = ui::keyed(ui::textButton(), QString::fromLatin1(kBreakoutRetryKey));
    connect(m_retry, &QPushButton::clicked, this, [self] {
        if (self)
            ui::startDetached(self.data(), self->m_state->loadBreakoutFeed(), "Error loading the breakout feed: ");
    });
    retry->addWidget(m_retry, 0, Qt::AlignCenter);
    retry->addStretch(1);
    m_body->addWidget(m_retryPane);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kBreakoutEmptyKey));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);
    m_cards = ui::keyed(new settings::CardCollection(m_layouts, QString::fromLatin1(kBreakoutFeedLayoutId)),
                        QString::fromLatin1(kBreakoutCardsKey));
    m_cards->setItemKey([self](int index) {
        if (!self || size_t(index) >= self->m_episodes.size())
            return QString();
        return QString::number(self->m_state->replyRevision()) + QLatin1Char(':') + QString::number(index);
    });
    m_cards->setItemBuilder([self](int index) -> QWidget * {
        if (!self || size_t(index) >= self->m_episodes.size())
            return new QWidget;
        return new BreakoutEpisodeCard(*self->m_episodes[size_t(index)], self->m_compactCards, self->m_state->view(),
                                       self->m_cards);
    });
    m_body->addWidget(m_cards);
    column->addWidget(m_body, 1);

    connect(m_state.get(), &ui::Notifier::changed, this, &BreakoutFeedWidget::refresh);
    refresh();
}

BreakoutFeedWidget::~BreakoutFeedWidget()
{
    m_state->dispose();
}

void BreakoutFeedWidget::setView(BreakoutFeedView view)
{
    m_state->setView(std::move(view));
}

bool BreakoutFeedWidget::compact() const
{
    return width() < kCompactWidth;
}

QWidget *BreakoutFeedWidget::currentBody() const
{
    return m_body->currentWidget();
}

QString BreakoutFeedWidget::filterSummary() const
{
    return breakoutFilterSummary(l10n::catalogueOf(this), m_state->filters());
}

void BreakoutFeedWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_state->start();
}

void BreakoutFeedWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compactNow = compact();
    if (compactNow != m_compactCards) {
        m_compactCards = compactNow;
        const int side = compactNow ? 6 : 10;
        m_cards->setPadding(QMargins(side, 6, side, 10));
        m_header->setPadding(QMargins(compactNow ? ui::kSpacingS : ui::kSpacingM, 0, compactNow ? ui::kSpacingS : ui::kSpacingM, 6));
        m_cardsRevision = -1;
        refreshBody();
    }
}

void BreakoutFeedWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        m_choicesText.clear();
        m_cardsRevision = -1;
        refresh();
    }
}

void BreakoutFeedWidget::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const BreakoutFeedState &s = *m_state;
    const json::Object *reply = s.reply();
    // The legend entries are built again with their counts.
    delete m_bullish;
    delete m_bearish;
    auto *legend = static_cast<ui::FlowLayout *>(m_legend->layout());
    const qint64 longCount = reply ? readIntOrZero(reply->if_contains("long")) : 0;
    const qint64 shortCount = reply ? readIntOrZero(reply->if_contains("short")) : 0;
    m_bullish = settings::legendDotItem(breakoutRisingColor(), l.bfBullish() + QLatin1Char(' ') + QString::number(longCount));
    m_bearish = settings::legendDotItem(breakoutFallingColor(), l.bfBearish() + QLatin1Char(' ') + QString::number(shortCount));
    legend->addWidget(m_bullish);
    legend->addWidget(m_bearish);
    m_header->setShowLeading(s.view().showLegend);
    std::optional<QString> lastUpdated;
    if (reply)
        if (const json::Value *value = reply->if_contains("last_updated"))
            lastUpdated = json::compactText(value);
    m_header->setLastUpdatedText(lastUpdated);
    refreshFilterBar();
    refreshBody();
}

void BreakoutFeedWidget::refreshFilterBar()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const BreakoutFeedState &s = *m_state;
    const BreakoutChoices choices = breakoutChoices(s.reply());
    m_episodes = breakoutEpisodes(s.reply());
    const QStringList symbolList = breakoutSymbolList(s.view().symbols, s.symbols(), m_episodes);
    const BreakoutShownFilters shown = breakoutShownFilters(s.filters(), choices, symbolList);
    QPointer<BreakoutFeedWidget> self(this);

    ui::QuickPickSpec symbolSpec;
    symbolSpec.field = QStringLiteral("symbol");
    symbolSpec.label = l.bfSymbol();
    symbolSpec.value = shown.symbol;
    symbolSpec.isCoinField = true;
    symbolSpec.options = widget_kit::buildSymbolQuickPickOptions(symbolList, l.bfAll());
    symbolSpec.onSelected = [self](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutSymbol(v.isValid() && !v.toString().isEmpty() ? std::optional<QString>(v.toString())
                                                                                       : std::nullopt);
    };
    ui::QuickPickSpec timeframeSpec;
    timeframeSpec.field = QStringLiteral("timeframe");
    timeframeSpec.label = l.bfFrom();
    timeframeSpec.value = shown.timeframe;
    for (const QString &tf : choices.timeframes)
        timeframeSpec.options.append({tf, tf});
    timeframeSpec.onSelected = [self](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutTimeframe(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    ui::QuickPickSpec windowSpec;
    windowSpec.field = QStringLiteral("window");
    windowSpec.label = l.bfTimeWindow();
    windowSpec.value = shown.window ? QString::number(*shown.window) : QString();
    windowSpec.options = settings::buildWindowOptions(choices.windows);
    windowSpec.onSelected = [self](const QVariant &v) {
        bool ok = false;
        const int hours = v.toString().toInt(&ok);
        if (self && ok)
            self->m_state->selectBreakoutWindow(hours);
    };

    const QString key = QString::fromLatin1(kBreakoutSymbolKeyPrefix) + shown.symbol;
    const QString choicesText = key + QLatin1Char('|') + symbolList.join(QLatin1Char(',')) + QLatin1Char('|')
                                + choices.timeframes.join(QLatin1Char(',')) + choices.directions.join(QLatin1Char(','))
                                + choices.statuses.join(QLatin1Char(',')) + QLatin1Char('|') + shown.timeframe
                                + QString::number(shown.window.value_or(0)) + l.bfAll();
    if (choicesText != m_choicesText) {
        m_choicesText = choicesText;
        // A new coin gets a new control.
        if (m_symbolPick->objectName() != key) {
            auto *pick = new ui::QuickPickDropdown(symbolSpec, ui::kQuickPickHeight);
            pick->setObjectName(key);
            QWidget *holder = m_symbolPick->parentWidget();
            delete m_symbolPick;
            holder->layout()->addWidget(pick);
            m_symbolPick = pick;
        } else {
            m_symbolPick->setSpec(symbolSpec);
        }
        QList<ui::MenuEntry> timeframes;
        for (const QString &tf : choices.timeframes)
            timeframes.append({tf, tf});
        m_timeframe->setItems(timeframes);
        QList<ui::MenuEntry> directions;
        for (const QString &d : choices.directions)
            directions.append({d, breakoutDirectionLabel(l, d)});
        m_direction->setItems(directions);
        QList<ui::MenuEntry> statuses;
        for (const QString &code : choices.statuses)
            statuses.append({code, breakoutLifecycleLabel(l, code)});
        m_status->setItems(statuses);
        QList<ui::SegmentOption> windows;
        for (int hours : choices.windows)
            windows.append({hours, QString(), QString::number(hours) + QLatin1Char('h')});
        m_window->setOptions(windows);
        // The choice takes the width it is given, and a flow of controls gives each its size
        // hint: it gets its segments' own widths.
        int windowWidth = 0;
        for (const ui::SegmentButton *segment : m_window->segments())
            windowWidth += segment->sizeHint().width();
        m_window->setFixedWidth(windowWidth);
        m_filterBar->setQuickItems({symbolSpec, timeframeSpec, windowSpec});
        m_filterBar->setTitle(l.bfFilterAndSort());
    }
    m_timeframe->setObjectName(QString::fromLatin1(kBreakoutTimeframeKeyPrefix) + shown.timeframe);
    m_direction->setObjectName(QString::fromLatin1(kBreakoutDirectionKeyPrefix) + shown.direction);
    m_status->setObjectName(QString::fromLatin1(kBreakoutStatusKeyPrefix) + shown.status);
    m_timeframe->setValue(shown.timeframe);
    m_direction->setValue(shown.direction);
    m_status->setValue(shown.status);
    {
        const QSignalBlocker block(m_window);
        if (shown.window)
            m_window->setSelected(*shown.window);
    }
    m_filterBar->setSummary(filterSummary());
}

void BreakoutFeedWidget::refreshBody()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const BreakoutFeedState &s = *m_state;
    m_retry->setText(l.bfRetry());
    m_retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary, ui::kSmallIconSize));
    m_empty->setText(l.bfEmpty());
    if (!s.reply()) {
        if (s.loading())
            m_body->setCurrentWidget(m_spinner);
        else if (s.error())
            m_body->setCurrentWidget(m_retryPane);
        else
            m_body->setCurrentWidget(m_empty);
        if (!s.loading() && !s.error())
            m_empty->setText(QString());
        return;
    }
    m_episodes = breakoutEpisodes(s.reply());
    if (m_episodes.empty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    if (m_cardsRevision != s.replyRevision()) {
        m_cardsRevision = s.replyRevision();
        // Every card shows the previous reply: none can come back.
        m_cards->setItemCount(int(m_episodes.size()));
        m_cards->dropSetAside();
    }
    m_body->setCurrentWidget(m_cards);
}

} // namespace sig
