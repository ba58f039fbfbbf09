/*
 * Draws the agreement table: a title row, a filter bar, a status line with the legend, and one
 * card per coin with a tile for each source. User input goes to SourceAgreementState, whose change
 * signal leads back to refresh(), which brings every part in line with the state. As that signal
 * also comes for small changes such as the busy flag, the filter bar, the legend and the cards
 * each remember what they last drew and rebuild when it differs. The card rows are plain pointers
 * into the reply, so m_drawnReply holds that reply for as long as they are drawn.
 */
#include "analytics/agreement/agreement_widget.h"

#include "analytics/trends/trend_coin_row.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/card_height.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/symbol_options.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace {

// Written as 0xAARRGGBB, with full alpha. The tiles and the legend dot use different reds, so the
// two red values are not interchangeable.
constexpr QRgb kRisingGreen = 0xFF4CAF50;
constexpr QRgb kRisingRed = 0xFFFF5252;
constexpr QRgb kLegendRisingRed = 0xFFF44336;
constexpr QRgb kWarningDefault = 0xFFFFAB40;
constexpr int kChipGap = 8;
constexpr int kAgainstGap = 6;
constexpr int kTilesTop = 7;
constexpr int kCardInsetY = 8;
constexpr int kCardInsetCompact = 9;
constexpr int kCardInsetWide = 12;
constexpr int kSortMinWidth = 72;
constexpr int kSortMaxWidth = 150;

// True for LONG and SHORT; NEUTRAL, NO_DATA, SPLIT and the "" of a null vote take no side.
bool directional(const QString &vote)
{
    return vote == QLatin1String(kAgreementVoteLong) || vote == QLatin1String(kAgreementVoteShort);
}

} // namespace

// Text outside the three known votes, "" and SPLIT included, reads as no data. The card therefore
// labels a split itself and does not ask here.
QString voteLabel(const l10n::AppLocalizations &l, const QString &vote)
{
    if (vote == QLatin1String(kAgreementVoteLong))
        return l.saVoteLong();
    if (vote == QLatin1String(kAgreementVoteShort))
        return l.saVoteShort();
    if (vote == QLatin1String(kAgreementVoteNeutral))
        return l.saVoteNeutral();
    return l.saVoteNoData();
}

// The market colour scheme gets both colours and picks the one for up or down, so LONG need not be
// green. Votes without a colour of their own take the faint outline variant.
QColor voteColor(const QString &vote)
{
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    if (vote == QLatin1String(kAgreementVoteLong))
        return scheme.upColor(QColor::fromRgba(kRisingGreen), QColor::fromRgba(kRisingRed));
    if (vote == QLatin1String(kAgreementVoteShort))
        return scheme.downColor(QColor::fromRgba(kRisingGreen), QColor::fromRgba(kRisingRed));
    if (vote == QLatin1String(kAgreementVoteNeutral))
        return ui::theme().colors().outline;
    return ui::theme().colors().outlineVariant;
}

// An unknown key is returned unchanged, so a source the backend adds still gets a tile with a
// readable heading.
QString sourceLabel(const l10n::AppLocalizations &l, const QString &key)
{
    if (key == QLatin1String("trend_states"))
        return l.saSourceTrend();
    if (key == QLatin1String("scanner_signals"))
        return l.saSourceScanner();
    if (key == QLatin1String("macd_states"))
        return l.saSourceMacd();
    if (key == QLatin1String("reversal_states"))
        return l.saSourceReversal();
    return key;
}

// An unknown sort takes the conflicts label, unlike sourceLabel(), which would show the raw key.
QString sortChoiceLabel(const l10n::AppLocalizations &l, const QString &sort)
{
    if (sort == QLatin1String("agreement"))
        return l.saSortAgreement();
    if (sort == QLatin1String("symbol"))
        return l.saSortSymbol();
    return l.saSortConflicts();
}

QColor agreementWarningColor()
{
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kWarningDefault));
}

// --- tiles and cards ---

SourceTile::SourceTile(const QString &source, const QString &vote, const QString &consensus, QWidget *parent)
    : QWidget(parent), m_color(voteColor(vote))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Marks a source that points the opposite way to the consensus. SHORT against LONG is dissent;
    // NEUTRAL against LONG is not, and neither is LONG against SPLIT, because both sides must be
    // directional.
    m_dissent = vote != consensus && directional(vote) && directional(consensus);
    // Tests for NO_DATA itself: a null vote arrives as "" and keeps the ordinary fill, though its
    // colour and label are those of no data.
    m_fillOpacity = vote == QLatin1String(kAgreementNoData) ? kAgreementFillNoData : kAgreementFill;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingXs, ui::kSpacingS, ui::kSpacingXs, ui::kSpacingS);
    column->setSpacing(ui::kSpacingXxs);
    const double px = ui::scaledFontSize(this, 10);
    auto *name = new ui::PaintedText(sourceLabel(l, source));
    name->setTextStyle(px);
    name->setTone(ui::Tone::Muted);
    name->setMaxLines(2);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(name);
    m_vote = new ui::PaintedText(voteLabel(l, vote));
    m_vote->setTextStyle(px, QFont::Bold);
    m_vote->setColor(m_color);
    m_vote->setMaxLines(2);
    m_vote->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(m_vote);
    // Set as plain text because the label may be a raw key from the reply, and Qt shows a tooltip
    // that looks like HTML as rich text.
    ui::setPlainToolTip(this, l.saTileTip(sourceLabel(l, source), voteLabel(l, vote)));
}

QString SourceTile::voteText() const { return m_vote->text(); }

void SourceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    // Replaces the alpha the colour had, whereas the border below scales it.
    fill.setAlphaF(m_fillOpacity);
    QColor border = m_dissent ? agreementWarningColor() : m_color;
    // A dissenting tile keeps the warning colour at full strength and gets its own border width.
    // Otherwise the factor is multiplied by the alpha already there, so a colour that is half
    // transparent ends up with half the border strength of an opaque one.
    if (!m_dissent)
        border.setAlphaF(kAgreementBorderAlpha * border.alphaF());
    const double width = m_dissent ? kAgreementDissentBorder : 1.0;
    ui::paintRoundedBox(p, QRectF(rect()), {fill, border, kAgreementTileRadius, width});
}

// Reads the row during construction and builds its labels and tiles from it. A different row, key
// list or width mode means a new card, which the collection's item builder makes.
CoinAgreementCard::CoinAgreementCard(const SourceAgreementRow &row, const QStringList &keys, bool compact,
                                     std::function<void(const QString &)> onOpenCoin, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_symbol = row.symbol;
    const QList<SourceAgreementVote> &votes = row.votes;
    const QString &consensus = row.consensus;
    const qint64 agree = row.agree;
    const qint64 disagree = row.disagree;
    // A split has no winning side, so it changes the chip's text and colour and the summary, and
    // leaves out the against count.
    const bool split = consensus == QLatin1String(kAgreementSplit);
    const QColor warning = agreementWarningColor();

    auto *card = new ui::Card;
    card->body()->setContentsMargins(compact ? kCardInsetCompact : kCardInsetWide, kCardInsetY,
                                     compact ? kCardInsetCompact : kCardInsetWide, kCardInsetY);
    card->body()->setSpacing(kTilesTop);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new TrendSymbolLink(m_symbol, l.saTrendLanes(), std::move(onOpenCoin)));
    top->addSpacing(kChipGap);
    m_chip = new ui::InfoChip(split ? l.saSplit() : voteLabel(l, consensus), split ? warning : voteColor(consensus));
    m_chip->setChipSize(ui::AppChipSize::Small);
    top->addWidget(m_chip);
    top->addSpacing(kChipGap);
    const double px = ui::scaledFontSize(compact, compact ? 10 : 11);
    // A split counts LONG and SHORT over every vote in the row, including sources that have no
    // tile. Otherwise the reply's own agree figure is set against the number of shown sources:
    // agree 3 with four keys passes 3 and 4.
    const QString summary = split ? l.saSplitSummary(countVotes(votes, QString::fromLatin1(kAgreementVoteLong)),
                                                     countVotes(votes, QString::fromLatin1(kAgreementVoteShort)))
                                  : l.saAgreeSummary(int(agree), int(keys.size()));
    m_summary = new ui::PaintedText(summary);
    m_summary->setTextStyle(px, QFont::Bold);
    m_summary->setTone(ui::Tone::Muted);
    m_summary->setMaxLines(2);
    m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(m_summary, 1);
    // Made just for a consensus that has votes against it; againstText() answers "" for a card
    // without this label.
    if (disagree > 0 && !split) {
        top->addSpacing(kAgainstGap);
        m_against = new ui::PaintedText(l.saAgainst(int(disagree)));
        m_against->setTextStyle(px, QFont::Bold);
        m_against->setColor(warning);
        top->addWidget(m_against);
    }
    card->body()->addLayout(top);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(ui::kSpacingXs);
    // The tiles follow the key list and not the row's votes, and share the width equally, so the
    // same source sits in the same column on each card. A key the row has no entry for gets a
    // NO_DATA tile, and a vote whose key is not listed gets none.
    for (const QString &key : keys) {
        auto *tile = new SourceTile(key, voteOf(votes, key), consensus);
        m_tiles.append(tile);
        tiles->addWidget(tile, 1);
    }
    card->body()->addLayout(tiles);
}

QString CoinAgreementCard::summaryText() const { return m_summary->text(); }
QString CoinAgreementCard::againstText() const { return m_against ? m_against->text() : QString(); }

// --- the widget ---

SourceAgreementWidget::SourceAgreementWidget(SourceAgreementServices services, const widget_kit::HostedWidgetParams &params,
                                             QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(std::move(services)), m_state(std::make_unique<SourceAgreementState>(m_services))
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::saTitle, &L::saSubtitle, &L::saOpenFullScreen, &L::saRefresh});
    // Connected before the parts exist, which is fine as long as nothing notifies during
    // construction: refresh() uses the status line, the body and the header without null checks.
    connect(m_state.get(), &ui::Notifier::changed, this, &SourceAgreementWidget::refresh);
    QWidget *column = buildColumn();
    widget_kit::HostedForm form;
    form.cardKey = QString::fromLatin1(kCard);
    form.pagePadding = QMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    m_frame->place(this, buildTitleRow(), column, form);
    m_frame->fitCard(cardHeight());
    // Comes last because it needs both the column and the title row in place. The state has not
    // started yet, so this draws the defaults.
    refresh();
}

// The first hand-over starts the state and later ones update it. The early return matters: the
// start-up ends with a load of its own, so a tick handled in the same call would request twice.
void SourceAgreementWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    if (handOver.first) {
        m_state->start(host());
        // start() takes over the shared symbol without notifying, so the filter bar is brought up
        // to date here.
        refresh();
        return;
    }
    m_state->setHost(host());
    if (handOver.newTick)
        m_state->load();
}

// Makes the next refresh rebuild the filter bar, the legend and the cards. The card check looks at
// the reply, the symbol and the width mode, so a change of language or colours would pass
// unnoticed without this. An empty key matches no built one, since those contain separators.
void SourceAgreementWidget::clearCaches()
{
    m_drawnReply.reset();
    m_filterKey.clear();
    m_legendKey.clear();
}

// Ends loads and the symbol listener while the widget's members still exist.
SourceAgreementWidget::~SourceAgreementWidget() { m_state->dispose(); }

bool SourceAgreementWidget::embedded() const { return m_frame->fullScreen(); }

// Builds fresh values from the frame's current parameters each time, so setHost() sees what the
// latest hand-over brought.
SourceAgreementState::Host SourceAgreementWidget::host() const
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    SourceAgreementState::Host h;
    h.sharedSymbol = params.sharedSymbol;
    h.onLoadingChanged = params.onLoadingChanged;
    h.linkedCoin = params.linkedCoin;
    return h;
}

void SourceAgreementWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->fitCard(cardHeight());
    // The height is fitted on every resize, but the cards are rebuilt just when the width crosses
    // the compact limit, as their insets and font sizes depend on it.
    if (compact() != m_drawnCompact)
        refreshBody();
}

// Measures the whole window and not this widget, so a card in a narrow column of a wide window
// keeps the wide form.
bool SourceAgreementWidget::compact() const
{
    const QWidget *top = window();
    return (top ? top->width() : width()) < kAgreementCompactWidth;
}

int SourceAgreementWidget::cardHeight() const
{
    const QWidget *top = window();
    const int windowWidth = top ? top->width() : width();
    const int room = m_frame->params().availableHeight;
    // Zero or a negative height means the host set no limit, which fitCardHeight() takes as an
    // empty optional.
    const std::optional<int> available = room > 0 ? std::optional<int>(room) : std::nullopt;
    return widget_kit::fitCardHeight(windowWidth, available, compact() ? kAgreementMinHeightCompact : kAgreementMinHeight,
                                     widget_kit::kCardTitleRowReserve);
}

QWidget *SourceAgreementWidget::buildColumn()
{
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(buildFilterBar());

    m_status = widget_kit::addStatusHeader(columnLayout, QString::fromLatin1(kStatusHeader), QMargins(), false);
    m_legend = ui::keyed(new QWidget, QString::fromLatin1(kLegend));
    new ui::FlowLayout(m_legend, ui::kSpacingM, ui::kSpacingXs);
    m_status->setLeading(m_legend);

    // The callbacks below hold a QPointer and test it, so one that fires after the widget is gone
    // does nothing.
    QPointer<SourceAgreementWidget> self(this);
    m_body = new widget_kit::LoadStack({QString::fromLatin1(kLoading), QString::fromLatin1(kEmpty), {}, {},
                                        QString::fromLatin1(kRetry)});
    m_body->setOnRetry(
        [self] {
            if (self)
                self->m_state->load();
        },
        false);
    // The collection exists only with a layout store, so m_cards has to be tested before use, as
    // refreshBody() does.
    if (m_services.cardLayouts) {
        m_cards = new settings::CardCollection(*m_services.cardLayouts, QString::fromLatin1(kAgreementLayoutId));
        // Rows and source keys come from what refreshBody() last stored and not from the state, so
        // that both belong to the same reply. The range check covers an index left over from a
        // longer list.
        m_cards->setItemBuilder([self](int index) -> QWidget * {
            if (!self || index < 0 || index >= int(self->m_rows->size()))
                return nullptr;
            // The host's callback is looked up at the click, so a card built earlier uses the
            // handler from the latest hand-over.
            std::function<void(const QString &)> open = [self](const QString &symbol) {
                if (self && self->m_frame->params().onOpenInsights)
                    self->m_frame->params().onOpenInsights(symbol);
            };
            return new CoinAgreementCard(*(*self->m_rows)[size_t(index)], sourceKeysOf(self->m_drawnReply.get()),
                                         self->m_drawnCompact, open, self->m_cards->cardParent());
        });
        m_cards->setSeparatorBuilder([self] { return settings::listSeparatorGap(self && self->m_drawnCompact); });
        m_body->addPage(m_cards);
    }
    columnLayout->addWidget(m_body, 1);
    return column;
}

widget_kit::HostedHeader *SourceAgreementWidget::buildTitleRow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    widget_kit::HostedHeaderKeys keys;
    keys.header = QString::fromLatin1(kTitleRow);
    keys.openFullScreen = QString::fromLatin1(kOpenFullScreen);
    keys.refresh = QString::fromLatin1(kRefresh);
    keys.ring = QString::fromLatin1(kRing);
    auto *header = new widget_kit::HostedHeader(keys);
    header->setSubtitleStyle(ui::TextRole::BodySmall, 0);
    header->addButton(settings::newWidgetGuideButton(QString::fromLatin1(kAgreementGuideId), l.saTitle()));
    // Uses the same layout id as the card collection; with another id the toggle would switch a
    // layout this widget does not show.
    if (m_services.cardLayouts)
        header->addButton(new settings::CardLayoutToggle(*m_services.cardLayouts, QString::fromLatin1(kAgreementLayoutId)));
    // The toggle button is kept because refresh() has to set it again once the stored legend flag
    // has been restored.
    m_legendToggle = widget_kit::addLegendAndRefresh(header, QString::fromLatin1(kLegendToggle), [this] { m_state->toggleLegend(); },
                                                     [this] { m_state->load(); }, m_state->showLegend());
    return header;
}

// Builds the controls once and leaves them without choices; refreshFilterBar() fills them and
// replaces their values later. The same choices also go to the bar as quick items.
QWidget *SourceAgreementWidget::buildFilterBar()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QPointer<SourceAgreementWidget> self(this);
    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kFilterBar));
    m_bar->setBreakpoint(ui::kFilterBarBreakpoint);
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    // Starts from an empty spec; the options and the selection handler arrive with the first
    // refreshFilterBar().
    m_symbolPick = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    flow->addWidget(m_symbolPick);
    m_sortDropdown = new ui::CompactDropdown;
    m_sortDropdown->setOnChanged([self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectSort(value.toString());
    });
    flow->addWidget(new ui::CompactDropdownField(m_sortDropdown, kSortMinWidth, kSortMaxWidth, l.saSortSummary()));
    m_window = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kWindowControl));
    m_window->setLabelsFromWidth(0);
    connect(m_window, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectWindow(value.toInt());
    });
    flow->addWidget(m_window);
    m_bar->setControls(controls);
    return m_bar;
}

// Groups by widget type: the texts of all QLabels come first, then the painted ones, so the order
// can differ from the one on screen.
QStringList SourceAgreementWidget::legendTexts() const
{
    QStringList out;
    if (!m_legend)
        return out;
    for (const QLabel *label : m_legend->findChildren<QLabel *>())
        out.append(label->text());
    for (const ui::PaintedText *text : m_legend->findChildren<ui::PaintedText *>())
        out.append(text->text());
    return out;
}

void SourceAgreementWidget::refresh()
{
    const bool loading = m_state->loading();
    m_frame->header()->setLoading(loading);
    m_legendToggle->setLegendsShown(m_state->showLegend());
    refreshFilterBar();
    refreshLegend();
    m_status->setShowLeading(m_state->showLegend());
    // The status line shows a reload over existing rows. During the first load there is no reply,
    // and the body's loading page shows the progress instead.
    m_status->setBusy(loading && m_state->reply());
    m_status->setLastUpdatedText(m_state->reply()
                                     ? widget_kit::lastUpdatedText(m_state->reply()->lastUpdated,
                                                                   m_services.session ? m_services.session->timezone() : QString())
                                     : std::nullopt);
    refreshBody();
}

void SourceAgreementWidget::refreshFilterBar()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QList<int> windows = m_state->windowChoices();
    const QStringList sorts = m_state->sortChoices();
    const QStringList symbols = m_state->symbolOptions();
    const QString &symbol = m_state->symbol();
    const int selectedWindow = m_state->selectedWindow();
    const QString selectedSort = m_state->selectedSort();
    m_bar->setTitle(l.filterAndSort());
    // Set on every call, ahead of the key check. It names the sort and window being requested,
    // which can differ from the marked ones: with 12 stored and 1, 6, 24 offered it ends in "12h"
    // while the control marks 1.
    m_bar->setSummary((symbol == QLatin1String("ALL") ? l.saAll() : symbol) + QStringLiteral(" · ")
                      + sortChoiceLabel(l, m_state->sort()) + QStringLiteral(" · ")
                      + QString::number(m_state->windowHours()) + QLatin1Char('h'));
    QStringList windowTexts;
    for (int hours : windows)
        windowTexts.append(QString::number(hours));
    // One text for all the controls depend on, for example
    // "1,6,24|conflicts,agreement,symbol|BTC/USDT|ALL|6|conflicts". The marked sort is not in it,
    // as it follows from the sort list and the requested sort.
    const QString key = windowTexts.join(QLatin1Char(',')) + QLatin1Char('|') + sorts.join(QLatin1Char(',')) + QLatin1Char('|')
                        + symbols.join(QLatin1Char(',')) + QLatin1Char('|') + symbol + QLatin1Char('|')
                        + QString::number(selectedWindow) + QLatin1Char('|') + m_state->sort();
    // Stops here for notifications that leave the choices alone, such as the busy flag, so the
    // controls are not refilled while someone is using them.
    if (key == m_filterKey)
        return;
    m_filterKey = key;
    QPointer<SourceAgreementWidget> self(this);

    ui::QuickPickSpec coin;
    coin.field = QStringLiteral("symbol");
    coin.label = l.saSymbol();
    coin.isCoinField = true;
    coin.value = symbol;
    coin.options = widget_kit::buildSymbolQuickPickOptions(symbols, l.saAll());
    coin.onSelected = [self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectSymbol(value.toString());
    };
    m_symbolPick->setSpec(coin);
    m_symbolPick->setObjectName(QStringLiteral("multi-source-symbol:") + symbol);

    QList<ui::MenuEntry> entries;
    for (const QString &sort : sorts)
        entries.append({sort, sortChoiceLabel(l, sort), true, QString()});
    // The items go in before the value, so that the value can be found among them.
    m_sortDropdown->setItems(entries);
    m_sortDropdown->setValue(selectedSort);
    m_sortDropdown->setObjectName(QStringLiteral("multi-source-sort:") + m_state->sort());

    QList<ui::SegmentOption> segments;
    for (int hours : windows)
        segments.append({hours, QString(), QString::number(hours) + QLatin1Char('h')});
    {
        // Without the blocker, setting the options or the selection could come back through
        // changed() as a user's pick. With 12 requested and 1 marked, that would call
        // selectWindow(1), overwrite the stored choice and start a load.
        const QSignalBlocker block(m_window);
        m_window->setOptions(segments);
        m_window->setSelected(selectedWindow);
        // Never narrower than its segments, so the flow keeps every hour choice readable.
        int segmentsWidth = 0;
        int segmentsHeight = ui::kSegmentHeight;
        for (ui::SegmentButton *b : m_window->segments()) {
            segmentsWidth += b->sizeHint().width();
            segmentsHeight = std::max(segmentsHeight, b->sizeHint().height());
        }
        // The widths add up and the height is the tallest hint: segments of 40, 40 and 44 need 124
        // across, and the height never falls below kSegmentHeight.
        m_window->setMinimumSize(segmentsWidth, segmentsHeight);
    }

    ui::QuickPickSpec win;
    win.field = QStringLiteral("window");
    win.label = l.saTimeWindow();
    win.value = QString::number(selectedWindow);
    win.options = settings::buildWindowOptions(windows);
    // The option's value is read as text and must be a whole number; anything else is ignored,
    // since a failed conversion would otherwise select 0 hours.
    win.onSelected = [self](const QVariant &value) {
        bool ok = false;
        const int hours = value.toString().toInt(&ok);
        if (self && ok)
            self->m_state->selectWindow(hours);
    };
    m_quickSpecs = {coin, win};
    m_bar->setQuickItems(m_quickSpecs);
}

void SourceAgreementWidget::refreshLegend()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const SourceAgreementReply *reply = m_state->reply();
    // Takes a pointer to a member, so one lambda serves the three figures and gives 0 for each
    // while there is no reply.
    const auto count = [reply](qint64 SourceAgreementReply::*figure) { return reply ? int(reply->*figure) : 0; };
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    const QColor rising = scheme.upColor(QColor::fromRgba(kRisingGreen), QColor::fromRgba(kLegendRisingRed));
    const QStringList texts{l.saLegendConflicts(count(&SourceAgreementReply::conflicts)),
                            l.saLegendAligned(count(&SourceAgreementReply::aligned)),
                            l.saLegendQuiet(count(&SourceAgreementReply::quiet))};
    // Combines the three texts with the rising colour, the last part in the form "#4caf50". The
    // warning and outline colours are not in it, so a change in those alone shows after
    // clearCaches().
    const QString key = texts.join(QLatin1Char('|')) + rising.name();
    if (key == m_legendKey)
        return;
    m_legendKey = key;
    // Deleting a widget also takes it out of its layout. The list still holds the old pointers
    // until the assignment below replaces them, so nothing may read it in between.
    for (QWidget *item : m_legendItems)
        delete item;
    m_legendItems = {settings::legendDotItem(agreementWarningColor(), texts[0]), settings::legendDotItem(rising, texts[1]),
                     settings::legendDotItem(ui::theme().colors().outlineVariant, texts[2])};
    for (QWidget *item : m_legendItems)
        m_legend->layout()->addWidget(item);
}

void SourceAgreementWidget::refreshBody()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_body->setTexts(l.saRetry(), QString());
    m_body->setNoDataText(l.saEmpty());
    const SourceAgreementReply *reply = m_state->reply();
    // Without a reply the page follows from the busy flag and the error. Once there is one, a
    // failed reload does not replace the cards with an error page.
    if (!reply) {
        m_body->showPage(widget_kit::loadPageFor(m_state->loading(), false, bool(m_state->errorText())));
        return;
    }
    const bool narrow = compact();
    // Comparing the record's address is enough, because a load makes a new record and does not
    // alter the old one. Holding the old handle also keeps its address from being reused for the
    // next reply.
    if (m_drawnReply.get() != reply || m_drawnSymbol != m_state->symbol() || m_drawnCompact != narrow) {
        // The handle is replaced together with the rows that point into its record; changing one
        // without the other would leave rows whose reply may be gone.
        m_drawnReply = m_state->replyHandle();
        m_drawnSymbol = m_state->symbol();
        m_drawnCompact = narrow;
        *m_rows = m_state->shownRows();
        if (m_cards) {
            // The count is set after the rows are replaced and before the rebuild, because the
            // item builder indexes into them.
            m_cards->setItemCount(int(m_rows->size()));
            m_cards->dropSetAside();
            m_cards->rebuild();
        }
    }
    // Also reached when the reply has rows but none for the selected symbol, so the empty text can
    // stand for a filter without matches.
    m_body->showPage(m_rows->empty() || !m_cards ? widget_kit::LoadPage::NoData : widget_kit::LoadPage::Content);
}

} // namespace analytics
