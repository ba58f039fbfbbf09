/*
 * Shows one coin in a card: price, the sides of the sources, nearest zones or swing levels,
 * alerts, and chips for other coins. A change of coin, or levels that have finished loading, leads
 * to rebuild, which throws the card away and has buildCard make a new one from the current state.
 * Levels come from a memo that can belong to the host: levelsFor reads it and calls startLoad when
 * the coin has no entry, and the finished read fills the entry and signals back. Ticket checks
 * keep replies from before a new generation of rows out of the memo.
 */
#include "analytics/structure/market_brief_view.h"

#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/quick_pick.h"
#include "widget_kit/alert_symbol_watcher.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/signed_value_color.h"

#include <QBoxLayout>
#include <QDebug>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>
#include <exception>

namespace analytics {

namespace {

// Plain text, so that symbols and translated texts are never taken for rich text.
QLabel *coinLabel(ui::TextRole role, const QString &text, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *label = ui::label(role, text, tone);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Changes only the text colour in a copy of the label's palette; the other colours stay as they
// were.
void paintCoinText(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A one-line value whose font is made smaller until the text fits the label's width.
class FittedValue : public QLabel {
public:
    FittedValue(const QString &text, double px, int weight) : QLabel(text), m_px(px), m_weight(weight)
    {
        setTextFormat(Qt::PlainText);
        setFont(ui::theme().font(m_px, m_weight));
        // Together with minimumSizeHint this lets a layout make the label narrower than its text,
        // which is what gives the fitting something to do.
        setMinimumWidth(1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Each resize starts again from the full size, so the text grows back when the label gets
        // wider.
        double px = m_px;
        QFont font = ui::theme().font(px, m_weight);
        // Shrinks in steps of half a pixel and stops at 8, even if the text is still too wide
        // there. A size of 10 whose text first fits at 9 goes through 9.5 and ends at 9.
        while (px > 8 && QFontMetricsF(font).horizontalAdvance(text()) > event->size().width()) {
            px -= 0.5;
            font = ui::theme().font(px, m_weight);
        }
        setFont(font);
    }
    // QLabel would ask for the width of its whole text and so keep the layout from narrowing it.
    // Only the height of its answer is kept.
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

private:
    double m_px;
    int m_weight;
};

// Fills in only the symbol and the enabled flag, the two fields that activeBriefAlerts and
// otherBriefCoins read. A rule that needs another field must have it copied here first.
QList<alerts::PriceAlert> alertsOf(const QList<widget_kit::BriefAlert> &list)
{
    QList<alerts::PriceAlert> out;
    out.reserve(list.size());
    for (const widget_kit::BriefAlert &brief : list) {
        alerts::PriceAlert alert;
        alert.symbol = brief.symbol;
        alert.enabled = brief.enabled;
        out.append(alert);
    }
    return out;
}

QString alertLine(const l10n::AppLocalizations &l, int count)
{
    if (count == 0)
        return l.briefNoPriceAlerts();
    return count == 1 ? l.briefOnePriceAlert() : l.briefPriceAlertsActive(count);
}

} // namespace

// A tested zone wins over a swing level, and without either the box stays as constructed. A swing
// high of 105 with no resistance zone gives kind Swing with low and high both 105.
BriefZoneBox briefZoneBox(const std::optional<BriefLevels> &levels, bool resistance)
{
    BriefZoneBox box;
    if (!levels)
        return box;
    const std::optional<indicators::TestedZone> &zone = resistance ? levels->resistance : levels->support;
    const std::optional<double> &swing = resistance ? levels->swingHigh : levels->swingLow;
    if (zone) {
        box.kind = BriefZoneBox::Kind::Zone;
        box.low = zone->low;
        box.high = zone->high;
    } else if (swing) {
        box.kind = BriefZoneBox::Kind::Swing;
        box.low = box.high = *swing;
    }
    return box;
}

MarketBriefView::MarketBriefView(MarketBriefViewInputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    // Built once from the rows given at construction; each later rebuild uses the same index.
    m_index = indexRowsBySymbol(m_inputs.rows);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.coins)
        connect(m_inputs.coins, &ui::Notifier::changed, this, [this] { rebuild(); });
    // The signal does not say which coin has finished. The card is therefore rebuilt only if the
    // shown coin has an entry for this timeframe.
    connect(&levelsMemo().finished, &ui::Notifier::changed, this, [this] {
        if (m_coin && levelsMemo().entries.count(briefLevelsKey(*m_coin, m_inputs.timeframe)))
            rebuild();
    });
    // Comes last: it needs the index and the layout, and it may start a load whose end the
    // connection above has to hear.
    rebuild();
}

// Selection and levels are always reached through here. With the host's memory they can outlast
// this view; with the view's own they go with it.
widget_kit::BriefCardMemory &MarketBriefView::memory()
{
    widget_kit::BriefCardMemory *kept = m_inputs.links ? m_inputs.links->memory : nullptr;
    return kept ? *kept : m_ownMemory;
}

widget_kit::BriefLevelsMemo &MarketBriefView::levelsMemo()
{
    widget_kit::BriefCardMemory &kept = memory();
    // A new memo takes over the current generation, so the check below does not treat it as
    // outdated.
    if (!kept.levels) {
        kept.levels = std::make_shared<widget_kit::BriefLevelsMemo>();
        kept.levels->rowsGeneration = kept.rowsGeneration;
    }
    widget_kit::BriefLevelsMemo &memo = *kept.levels;
    // With the memo at generation 3 and the memory at 4, finished entries move to `previous`,
    // unfinished ones are dropped and the memo goes to 4. `previous` itself is not cleared, so a
    // coin not read lately keeps its older value there.
    if (memo.rowsGeneration != kept.rowsGeneration) {
        // A new coin-status reply: every coin is read again; what was done is shown meanwhile.
        for (auto &[key, entry] : memo.entries)
            if (entry.done)
                memo.previous[key] = entry.levels;
        // The copies above must be made first. With the entries gone, levelsFor finds nothing for
        // a coin and starts a new read.
        memo.entries.clear();
        // Makes earlier tickets outdated, so a reply still under way is dropped in startLoad and
        // does not fill an entry of the new generation.
        memo.loads.next();
        memo.rowsGeneration = kept.rowsGeneration;
    }
    return memo;
}

void MarketBriefView::selectCoin(const QString &symbol)
{
    // Both places are written because buildCard reads the linked coin while linking is on and the
    // remembered one otherwise.
    memory().selectedCoin = symbol;
    if (m_inputs.linkedCoin)
        m_inputs.linkedCoin->setLinkedCoin(symbol);
    rebuild();
}

// A coin is in one of three states here: no entry, which starts a read; an entry not yet done,
// which waits for the running one; or a done entry, which is final for this generation even when
// it holds no levels.
std::optional<BriefLevels> MarketBriefView::levelsFor(const QString &coin)
{
    const QString key = briefLevelsKey(coin, m_inputs.timeframe);
    widget_kit::BriefLevelsMemo &memo = levelsMemo();
    const auto found = memo.entries.find(key);
    if (found == memo.entries.end())
        startLoad(coin, key);
    else if (found->second.done)
        return found->second.levels;
    // While a read is pending the levels of the earlier generation are returned, so the zones do
    // not go blank on each new set of rows. A coin never read before gives nothing.
    const auto before = memo.previous.find(key);
    return before != memo.previous.end() ? before->second : std::nullopt;
}

void MarketBriefView::startLoad(const QString &coin, const QString &key)
{
    widget_kit::BriefLevelsMemo &memo = levelsMemo();
    // The entry marks the read as pending before it begins. Without it, each rebuild until the
    // reply came would start another read.
    memo.entries[key] = {};
    if (!m_inputs.links || !m_inputs.links->loadCandles) {
        // With no way to load candles the entry is closed at once without levels, so the coin is
        // not tried again on each rebuild.
        memo.entries[key].done = true;
        return;
    }
    // The read starts after the frame that shows the card; it belongs to the memo, so a rebuilt
    // card waits on the same read.
    std::weak_ptr<widget_kit::BriefLevelsMemo> weak = memory().levels;
    // The callback and the texts are copied and the view is not captured, so the read can go on
    // after the view has been deleted. The memo is held weakly, so a waiting read does not keep it
    // alive.
    auto load = m_inputs.links->loadCandles;
    const QString timeframe = m_inputs.timeframe;
    ui::afterFrame(&memo.finished, [weak, load, coin, key, timeframe] {
        const std::shared_ptr<widget_kit::BriefLevelsMemo> memo = weak.lock();
        if (!memo)
            return;
        ++memo->requests;
        // Taken when the read begins and compared after the reply, to tell whether the generation
        // has changed in between.
        const ui::Generation::Ticket ticket = memo->loads.ticket();
        // This lambda captures nothing and takes all it needs by value. Parameters are copied into
        // the coroutine's own frame, whereas captures live in the lambda object, which is gone
        // once the outer callback returns while the coroutine may still be suspended.
        auto run = [](std::weak_ptr<widget_kit::BriefLevelsMemo> weak, ui::Generation::Ticket ticket, decltype(load) load,
                      QString coin, QString key, QString timeframe) -> QCoro::Task<void> {
            std::optional<BriefLevels> levels;
            try {
                const json::Object reply = co_await load(coin, timeframe);
                levels = analyzeBriefCandles(reply, coin);
            } catch (const std::exception &e) {
                if (weak.expired())
                    co_return;  // the page has gone
                qDebug().noquote() << QStringLiteral("Unable to load %1 for Market Brief: %2").arg(coin, QString::fromUtf8(e.what()));
                // A failed read goes on like a reply without usable candles: the entry becomes
                // done and empty, and the coin is not asked for again until the next generation.
                levels.reset();
            }
            // Locked again because the memo may have been destroyed during the wait.
            const std::shared_ptr<widget_kit::BriefLevelsMemo> memo = weak.lock();
            if (!memo || !ticket.isCurrent())
                co_return;
            // Looked up by key now, not kept as a reference from before the wait, since the
            // entries may have been cleared and refilled meanwhile.
            widget_kit::BriefLevelsMemo::Entry &entry = memo->entries[key];
            entry.done = true;
            entry.levels = levels;
            // Sent last: listeners rebuild their cards and read this entry, so it must already be
            // complete.
            Q_EMIT memo->finished.changed();
        };
        ui::startDetached(&memo->finished, run(weak, ticket, load, coin, key, timeframe), "Unable to load the Market Brief candles: ");
    });
}

void MarketBriefView::rebuild()
{
    QString focused;
    // The name is noted before the old card is hidden, as hiding a widget takes the focus from it.
    if (QWidget *f = focusWidget(); f && isAncestorOf(f))
        focused = f->objectName();
    if (m_card) {
        m_card->hide();
        // Deleted later, not at once, because a rebuild can come from a signal of a chip or picker
        // inside this very card.
        m_card->deleteLater();
    }
    // Null when there is no coin to show; the view is then left empty.
    m_card = buildCard();
    if (m_card)
        m_outer->addWidget(m_card);
    if (!focused.isEmpty() && m_card)
        if (QWidget *again = m_card->findChild<QWidget *>(focused))
            again->setFocus();
}

QWidget *MarketBriefView::buildCard()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    std::optional<QString> preferred = memory().selectedCoin;
    // While linking is on, the linked coin replaces the remembered choice altogether. If it has no
    // row, currentBriefCoin goes on to BTC/USDT and not back to the remembered coin.
    if (m_inputs.coins && m_inputs.coins->linkingEnabled())
        preferred = m_inputs.coins->linkedSymbol();
    m_coin = currentBriefCoin(m_index, preferred);
    if (!m_coin)
        return nullptr;
    const QString coin = *m_coin;
    // A lasting empty row for the reference below to bind to when the lookup finds nothing.
    static const BriefRow noRow;
    const BriefRow *found = briefRowOf(m_index, coin);
    const BriefRow &row = found ? *found : noRow;
    const BriefSideCounts counts = row.counts;
    const QList<alerts::PriceAlert> priceAlerts = alertsOf(m_inputs.links ? m_inputs.links->priceAlerts : QList<widget_kit::BriefAlert>{});
    // More than a lookup: for a coin without an entry this starts the read, and its end leads to
    // another rebuild.
    const std::optional<BriefLevels> levels = levelsFor(coin);
    std::optional<double> price;
    if (m_inputs.links && m_inputs.links->lastPriceOf)
        price = m_inputs.links->lastPriceOf(coin);
    // The host's last price comes first, and the last candle close stands in for it. With neither,
    // the price label is left out.
    if (!price && levels)
        price = levels->lastClose;
    const QColor up = widget_kit::signedUpColor();
    const QColor down = widget_kit::signedDownColor();
    const ui::ColorScheme &colors = ui::theme().colors();

    auto *card = new ui::Card;
    card->setObjectName(QString::fromLatin1(your_coin_key::kCard));
    QVBoxLayout *body = card->body();
    body->setSpacing(ui::kSpacingS);

    // Header: caption and the coin picker.
    auto *header = new QHBoxLayout;
    header->addWidget(settings::buildCaptionText(this, l.briefYourCoin()), 1);
    ui::QuickPickSpec spec;
    spec.field = QString::fromLatin1(your_coin_key::kCoinField);
    spec.label = l.briefChangeCoin();
    spec.value = coin;
    QStringList keys;
    for (const auto &[symbol, _] : m_index)
        keys.append(symbol);
    // The index keeps the order of the rows, so the names are sorted here for the picker.
    std::sort(keys.begin(), keys.end());
    for (const QString &symbol : keys)
        spec.options.append({symbol, symbol, true});
    // The guarded pointer covers a choice that arrives after the view is gone; an empty choice is
    // ignored.
    spec.onSelected = [self = QPointer<MarketBriefView>(this)](const QVariant &value) {
        if (self && !value.toString().isEmpty())
            self->selectCoin(value.toString());
    };
    header->addWidget(new ui::QuickPickButton(spec, ui::kQuickPickHeight));
    body->addLayout(header);

    // The coin, its chart button and its price.
    auto *coinRow = new QHBoxLayout;
    coinRow->setSpacing(ui::kSpacingXs);
    QLabel *name = coinLabel(ui::TextRole::SectionTitle, coin);
    name->setFont(ui::theme().font(ui::textStyle(ui::TextRole::SectionTitle).px, QFont::Bold));
    name->setMinimumWidth(1);
    // With the Ignored policy a long symbol gives way, and the chart button and the price keep
    // their widths.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    coinRow->addWidget(name, 1);
    // The factory may be unset, and it may also return null; in both cases the row simply has no
    // chart button.
    if (m_inputs.makeChartButton)
        if (QWidget *chart = m_inputs.makeChartButton(coin, m_inputs.timeframe, 18))
            coinRow->addWidget(chart);
    if (price) {
        QLabel *priceLabel = coinLabel(ui::TextRole::SectionTitle, numtext::formatPrice(*price));
        priceLabel->setObjectName(QString::fromLatin1(your_coin_key::kPrice));
        priceLabel->setFont(ui::theme().font(ui::textStyle(ui::TextRole::SectionTitle).px, QFont::DemiBold));
        coinRow->addWidget(priceLabel);
    }
    body->addLayout(coinRow);

    // What the six widgets say.
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(coinLabel(ui::TextRole::BodySmall, l.briefWidgetsOn(m_inputs.timeframe), ui::Tone::Muted), 1);
    QLabel *summary = nullptr;
    // One source against none is enough for a side here, while rankCoinsForSide asks for at least
    // two. Equal counts, 0 to 0 included, give no clear side.
    if (counts.longs > counts.shorts) {
        summary = coinLabel(ui::TextRole::BodySmall, l.briefCoinBullish(counts.longs));
        paintCoinText(summary, up);
    } else if (counts.shorts > counts.longs) {
        summary = coinLabel(ui::TextRole::BodySmall, l.briefCoinBearish(counts.shorts));
        paintCoinText(summary, down);
    } else {
        summary = coinLabel(ui::TextRole::BodySmall, l.briefNoClearSide(), ui::Tone::Muted);
    }
    summary->setObjectName(QString::fromLatin1(your_coin_key::kSummary));
    summary->setFont(ui::theme().font(ui::textStyle(ui::TextRole::BodySmall).px, QFont::DemiBold));
    sourceRow->addWidget(summary);
    body->addLayout(sourceRow);
    body->addWidget(new widget_kit::SourceColumnHeader(QString::fromLatin1(your_coin_key::kCard)));
    // The callback holds its own share of the links and does not refer to the view.
    auto links = m_inputs.links;
    body->addWidget(new widget_kit::SourceAgreementStrip(QString::fromLatin1(your_coin_key::kCard), row.sides,
                                                         [links, coin](const QString &source) {
                                                             if (links && links->onOpenSource)
                                                                 links->onOpenSource(source, coin);
                                                         }));

    // The nearest tested zones, else the swing levels.
    auto *zones = new QHBoxLayout;
    zones->setSpacing(ui::kSpacingS);
    for (const bool resistance : {true, false}) {
        const BriefZoneBox box = briefZoneBox(levels, resistance);
        // The colours follow the side of the price: the level above is drawn in the down colour,
        // the level below in the up colour.
        const QColor color = resistance ? down : up;
        auto *frame = new ui::Card;
        frame->setTone(ui::Tone::Muted);
        QString key = QString::fromLatin1(resistance ? your_coin_key::kResistance : your_coin_key::kSupport);
        // Swing levels get their own object name, so the two kinds of box can be told apart from
        // outside.
        if (box.kind == BriefZoneBox::Kind::Swing)
            key += QLatin1String(your_coin_key::kSwingSuffix);
        frame->setObjectName(key);
        frame->body()->setSpacing(ui::kSpacingXxs);
        QString title;
        if (box.kind == BriefZoneBox::Kind::Swing)
            title = resistance ? l.briefSwingHigh() : l.briefSwingLow();
        else
            title = resistance ? l.briefNearestResistance() : l.briefNearestSupport();
        QLabel *titleLabel = coinLabel(ui::TextRole::Caption, title, ui::Tone::Muted);
        titleLabel->setWordWrap(true);
        frame->body()->addWidget(titleLabel);
        const double valuePx = ui::textStyle(ui::TextRole::Body).px;
        // A zone is written as a range from low to high, a swing level as one price. The range is
        // the longer text, and FittedValue shrinks either one to the width of its box.
        if (box.kind == BriefZoneBox::Kind::Zone) {
            auto *value = new FittedValue(numtext::formatPrice(box.low) + QChar(0x2013) + numtext::formatPrice(box.high), valuePx,
                                          QFont::DemiBold);
            paintCoinText(value, color);
            frame->body()->addWidget(value);
        } else if (box.kind == BriefZoneBox::Kind::Swing) {
            auto *value = new FittedValue(numtext::formatPrice(box.high), valuePx, QFont::DemiBold);
            paintCoinText(value, color);
            frame->body()->addWidget(value);
        } else {
            QLabel *none = coinLabel(ui::TextRole::BodySmall, resistance ? l.briefNoZoneAbove() : l.briefNoZoneBelow(), ui::Tone::Muted);
            none->setWordWrap(true);
            frame->body()->addWidget(none);
        }
        zones->addWidget(frame, 1);
    }
    body->addLayout(zones);

    QLabel *alertsLabel = coinLabel(ui::TextRole::BodySmall, alertLine(l, activeBriefAlerts(priceAlerts, coin)), ui::Tone::Muted);
    alertsLabel->setObjectName(QString::fromLatin1(your_coin_key::kAlerts));
    body->addWidget(alertsLabel);

    // Other coins the user cares about.
    const QStringList others = otherBriefCoins(m_index, coin, priceAlerts, m_inputs.coins ? m_inputs.coins->recentSymbols() : QStringList{});
    // With nothing to offer, the chip area is not created, so it leaves no empty space in the
    // card.
    if (!others.isEmpty()) {
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
        for (const QString &other : others) {
            const BriefRow *otherRow = briefRowOf(m_index, other);
            const BriefSideCounts side = otherRow ? otherRow->counts : BriefSideCounts{};
            // The dash stands for equal counts. SOL/USDT with 3 longs and 1 short becomes "SOL ▲"
            // in the up colour.
            QString mark = QStringLiteral("–");
            QColor markColor = colors.outline;
            if (side.longs > side.shorts) {
                mark = QStringLiteral("▲");
                markColor = up;
            } else if (side.shorts > side.longs) {
                mark = QStringLiteral("▼");
                markColor = down;
            }
            auto *chip = new ui::InfoChip(briefCoinBase(other) + QLatin1Char(' ') + mark, markColor);
            chip->setObjectName(QString::fromLatin1(your_coin_key::kOtherPrefix) + other);
            chip->setChipSize(ui::AppChipSize::Large);
            chip->setTappable(true);
            // The chip shows only the part before the slash, so the full symbol is given here.
            chip->setSemanticLabel(other);
            // `other` is copied into the callback because the list it comes from is local. The tap
            // makes this coin the selected one and replaces the card, this chip included.
            connect(chip, &ui::InfoChip::tapped, this, [self = QPointer<MarketBriefView>(this), other] {
                if (self)
                    self->selectCoin(other);
            });
            flow->addWidget(chip);
        }
        body->addWidget(chips);
    }

    // The engine keeps checking this coin's price while the card is shown.
    return new widget_kit::AlertSymbolWatcher(coin, m_inputs.links ? m_inputs.links->monitor : nullptr, card);
}

} // namespace analytics
