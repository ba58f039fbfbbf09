/*
 * Shows market forecasts as a scrolled page of filters and coin cards with a pagination bar
 * beneath. A state object holds the choices and the loaded reply; controls change the choices
 * there, and its change signal makes the view throw away the scrolled content and build it anew.
 * Cards start as empty slots that are filled when they come near the visible band or take the
 * keyboard focus. The host must hand over once before the state starts. Scroll offset, table
 * positions and focus are carried over each rebuild, with a flag that keeps the swap itself from
 * being saved as a user's scroll.
 */
#include "analytics/forecasts/forecast_view.h"

#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_panels.h"
#include "analytics/forecasts/forecast_formats.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/time_zone_name.h"
#include "settings/widgets/pagination_bar.h"
#include "settings/widgets/widget_guide.h"
#include "ui/after_frame.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_options.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace analytics {

// A coin's card, built the first time it comes near the view: until then empty space of the
// estimated height, which passes the keyboard focus on to the card it builds.
class ForecastCardSlot : public QWidget {
public:
    // The estimate is fixed for the life of the slot. The callback runs just when keyboard focus
    // caused the build, not when scrolling did.
    ForecastCardSlot(std::function<QWidget *()> build, int estimate, std::function<void(ForecastCardSlot *)> onFocusBuilt)
        : m_build(std::move(build)), m_onFocusBuilt(std::move(onFocusBuilt)), m_estimate(estimate)
    {
        // An empty slot has no controls yet, so it must be a Tab stop itself, or the keyboard
        // would pass over cards that are not built.
        setFocusPolicy(Qt::TabFocus);
    }
    bool built() const { return m_card; }
    QWidget *card() const { return m_card; }
    // Safe to repeat: a second call returns the same card. The order matters: the card has to be
    // in the layout and shown before its controls can be placed in the focus chain.
    QWidget *build()
    {
        if (m_card)
            return m_card;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_card = m_build();
        // The build function runs once. Dropping it also frees what it captured, here the input
        // prepared for the card.
        m_build = {};
        column->addWidget(m_card);
        // Shown now, not on the next turn of the loop: the focus can go into it at once.
        m_card->show();
        // The tab order is settled while the slot is still a Tab stop itself. After that the slot
        // is a mere container, and Tab should no longer halt on it.
        takeTabPlace();
        setFocusPolicy(Qt::NoFocus);
        // The size hints change from the estimate to those of the real card, and the parent layout
        // has to ask for them again.
        updateGeometry();
        return m_card;
    }
    // The width of 0 makes no demand on the column; only the height stands in for the card.
    QSize sizeHint() const override { return m_card ? QWidget::sizeHint() : QSize(0, m_estimate); }
    // The minimum is the estimate as well, so that a layout short of room cannot squeeze empty
    // slots together and bring many of them into the view at once.
    QSize minimumSizeHint() const override { return m_card ? QWidget::minimumSizeHint() : QSize(0, m_estimate); }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        if (m_card)
            return;
        build();
        // The slot's owner finishes the card here. On the scrolling path the caller of build()
        // does that itself with the returned card.
        if (m_onFocusBuilt)
            m_onFocusBuilt(this);
    }

private:
    // A widget that joins a shown window comes last in its focus chain: the card's controls are
    // put where the slot stands, so that Tab reaches them in the order of the page.
    void takeTabPlace()
    {
        QList<QWidget *> controls;
        // The new card and its children stand together in the chain, so the walk starts at the
        // card and ends at the first widget outside it.
        for (QWidget *w = m_card->nextInFocusChain(); w && w != m_card; w = w->nextInFocusChain()) {
            if (!m_card->isAncestorOf(w))
                break;
            if (!(w->focusPolicy() & Qt::TabFocus))
                continue;
            // A control inside one already collected is left out, so that a compound control is
            // moved as a whole and not taken apart.
            const bool inner = std::any_of(controls.cbegin(), controls.cend(), [w](QWidget *c) { return c->isAncestorOf(w); });
            if (!inner)
                controls.append(w);
        }
        // Links the controls one after another from the slot on: for controls A and B the calls
        // are slot to A, then A to B. Starting each time from the slot would reverse them.
        QWidget *previous = this;
        for (QWidget *control : std::as_const(controls)) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }

    // Empty once the card is built.
    std::function<QWidget *()> m_build;
    std::function<void(ForecastCardSlot *)> m_onFocusBuilt;
    // Null until built; this is what tells the two stages of the slot apart.
    QWidget *m_card = nullptr;
    int m_estimate;
};

namespace forecast_view_parts {

// Cards are built this far beyond the edges of the view.
constexpr int kBuildAhead = 200;
// The height of a card not built yet while none is built.
constexpr int kFirstCardEstimate = 480;

using L = l10n::AppLocalizations;
using Options = QList<QPair<QString, QString>>; // value -> label

constexpr int kPickerMinWidth = 72;
constexpr int kPickerMaxWidth = 190;
constexpr int kPickerOuterMaxWidth = 230;
constexpr int kBookOuterMaxWidth = 280;
constexpr int kSubViewLabelsFrom = 600;
constexpr int kParagraphFontSize = 11;
constexpr int kHowToReadIconSize = 20;

// A control under its caption (cut with an ellipsis; the whole caption as tooltip).
QWidget *captioned(const QString &caption, QWidget *control, int outerMax)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    // One scaled width serves both the cut of the caption and the limit of the box, so the
    // shortened text fits. The cut is made once, at this point.
    const int width = int(ui::layoutScaled(control, outerMax));
    // Created empty because the cut needs the font metrics of the finished label, with the font of
    // its role.
    auto *label = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    label->setText(label->fontMetrics().elidedText(caption, Qt::ElideRight, width));
    ui::setPlainToolTip(label, caption);
    column->addWidget(label);
    column->addWidget(control, 0, Qt::AlignLeft);
    box->setMaximumWidth(width);
    return box;
}

// A drop-down of "All" and `options`; a current value not among them is offered at the end.
QWidget *filterPicker(const QString &key, const QString &caption, const QString &current, const Options &options,
                      const QString &allLabel, const std::function<QString(const QString &)> &extraLabel,
                      std::function<void(const QString &)> choose, int outerMax = kPickerOuterMaxWidth)
{
    auto *dropdown = new ui::CompactDropdown;
    if (!key.isEmpty())
        dropdown->setObjectName(key);
    // The empty string is the value of "All", here and in the stored choices.
    QList<ui::MenuEntry> items{{QString(), allLabel}};
    // Tells whether the current value has an entry. An empty one does from the start, through the
    // "All" entry.
    bool held = current.isEmpty();
    for (const auto &[value, label] : options) {
        items.append({value, label});
        held = held || value == current;
    }
    // With options 60 and 1440 and a current value of 240, `held` stays false and 240 is added
    // with its own label. Without `extraLabel` nothing is added.
    if (!held && extraLabel)
        items.append({current, extraLabel(current)});
    dropdown->setItems(items);
    // A value that has no entry falls back to showing "All". That changes the display alone: the
    // stored choice is not touched, as `choose` is not connected yet.
    dropdown->setValue(held || extraLabel ? current : QString());
    dropdown->setAccessibleName(caption);
    // An invalid variant counts as "All" and is passed on as the empty string.
    dropdown->setOnChanged([choose = std::move(choose)](const QVariant &v) { choose(v.isValid() ? v.toString() : QString()); });
    auto *field = new ui::CompactDropdownField(dropdown, kPickerMinWidth, kPickerMaxWidth, caption);
    return captioned(caption, field, outerMax);
}

// Labels a chosen horizon that is no longer offered: "240" becomes the label for 240 minutes,
// while text that is not a whole number is shown as it stands.
QString horizonExtraLabel(const QString &value)
{
    bool ok = false;
    const int minutes = value.toInt(&ok);
    return ok ? horizonLabel(minutes) : value;
}

QWidget *infoNote(const QString &text, bool warning) { return forecastNote(text, warning); }

} // namespace forecast_view_parts

// Both the header's guide button and the sub-view switch take the section from here, which keeps
// them in step. Index 0 and values out of range give the forecast section.
QString forecastGuideSection(int viewIndex)
{
    switch (viewIndex) {
    case 1: return QStringLiteral("tradeRisk");
    case 2: return QStringLiteral("validation");
    default: return QStringLiteral("forecast");
    }
}

MarketForecastView::MarketForecastView(ForecastsServices services, const widget_kit::HostedWidgetParams &params,
                                       QWidget *parent)
    : HostedFrameWidget(kForecastViewKey, params, parent), m_services(std::move(services))
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::sectionMarketForecast, nullptr, &L::forecastOpenFullScreen, &L::forecastRefresh});
    m_state = std::make_unique<MarketForecastState>(m_services);
    if (params.onViewStateChanged) {
        auto report = params.onViewStateChanged;
        // Holds its own copy of the host's callback, so it does not depend on the lifetime of
        // `params`.
        m_state->onChoicesChanged = [report](const ForecastViewState &s) { report(forecastViewStateToVariant(s)); };
    }
    m_state->onLoadingChanged = params.onLoadingChanged;
    // Every change of the state goes through a full rebuild; no control is updated in place, so
    // the new content has to read all it shows from the state.
    connect(m_state.get(), &ui::Notifier::changed, this, &MarketForecastView::rebuild);
    connect(m_state.get(), &MarketForecastState::scrollToTop, this, [this] {
        if (m_scroll)
            m_scroll->verticalScrollBar()->setValue(0);
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_scroll = ui::keyed(new QScrollArea, QString::fromLatin1(kForecastScrollKey));
    // The content takes the width of the view, so its height is what scrolls, and a change of
    // width lays out the cards again.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // During a rebuild the bar moves because the content is swapped, not because the user
    // scrolled. Saving those values would overwrite the offset that is to be restored. Cards are
    // still built for wherever the bar ends up.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_rebuilding)
            m_state->setScrollOffset(v);
        buildCardsInView();
    });
    root->addWidget(m_scroll, 1);
    m_pagination = new settings::PaginationBar(
        {QString::fromLatin1(kForecastPaginationKey), QString::fromLatin1(kForecastPageSizeKey),
         QString::fromLatin1(kForecastPageSummaryKey), QString::fromLatin1(kForecastPreviousPageKey),
         QString::fromLatin1(kForecastNextPageKey)},
        {10, 25, 50});
    root->addWidget(m_pagination);
    // The page size is one value shared by the sub-views, while the page number is kept for each
    // of them.
    connect(m_pagination, &settings::PaginationBar::pageSizeChosen, this, [this](int size) {
        m_state->applyFilterChange([size](ForecastViewState &s) { s.pageSize = size; }, true);
    });
    // Steps from the page the model actually shows, not from the stored number: with page 3 shown,
    // Previous asks for page 2. The view index is clamped because it indexes the page array.
    const auto step = [this](int by) {
        const ForecastPageModel model = m_state->pageModel();
        const int view = std::clamp(m_state->choices().viewIndex, 0, 2);
        const int target = model.shownPage + by;
        m_state->applyFilterChange([view, target](ForecastViewState &s) { s.pageByView[size_t(view)] = target; }, false);
    };
    connect(m_pagination, &settings::PaginationBar::previousRequested, this, [step] { step(-1); });
    connect(m_pagination, &settings::PaginationBar::nextRequested, this, [step] { step(1); });
    // A height of zero or less means the host sets none, and the layout decides.
    if (params.availableHeight > 0)
        setFixedHeight(params.availableHeight);
    // The content is built on the first show, with the session read and the choices restored.
}

MarketForecastView::~MarketForecastView()
{
    // Runs before the members and child widgets are destroyed, so the state is told to stop while
    // the view around it still exists.
    m_state->dispose();
}

// The first hand-over starts the state with the restored choices; later ones pass on the
// visibility and, on a new tick, ask for a load.
void MarketForecastView::handHost(const widget_kit::HostHandOver &handOver)
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    if (handOver.first) {
        // Comparing the count before and after shows whether start() began a load. If it did, the
        // change signal has already drawn the page, and a second rebuild would be wasted work.
        const int loads = m_state->loadCount();
        m_state->start(params.viewState, params.linkedCoin, params.dashboardVisible, this);
        // A load that started has rebuilt the content already.
        if (m_state->loadCount() == loads || !m_content)
            rebuild();
        return;
    }
    // Visibility is passed on before the load, so that the load finds the current value.
    m_state->setDashboardVisible(params.dashboardVisible);
    if (handOver.newTick)
        m_state->loadMarketForecast(false);
}

void MarketForecastView::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    // The height is set before the frame gets the new parameters, so that whatever the frame sets
    // off in turn meets the new size.
    if (params.availableHeight > 0)
        setFixedHeight(params.availableHeight);
    m_frame->setHostParams(params);
}

void MarketForecastView::refresh()
{
    // Before the start there is nothing to redraw, since the first hand-over builds the content.
    if (m_frame->started())
        rebuild();
}

QVariant MarketForecastView::viewState() const
{
    return forecastViewStateToVariant(m_state->captureViewState());
}

bool MarketForecastView::isFullScreenCopy() const { return m_frame->fullScreen(); }

QStringList MarketForecastView::shownSymbols() const { return m_shownSymbols; }

int MarketForecastView::builtCardCount() const
{
    int built = 0;
    // The pointers are guarded, so a slot that has been deleted reads as null and is not counted.
    for (const QPointer<ForecastCardSlot> &slot : m_slots)
        built += slot && slot->built() ? 1 : 0;
    return built;
}

void MarketForecastView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The top margin depends on whether the window is wider than high, which a resize can change.
    applyInsets();
    // A taller view may show cards not built yet; they come after the layout has settled.
    QMetaObject::invokeMethod(this, &MarketForecastView::buildCardsInView, Qt::QueuedConnection);
}

// Gives the tables of a new card the sideways position remembered under their object name. Both
// ways of building a card, by scrolling and by focus, have to call this. An offset of 0 is where a
// new table starts and needs no call.
void MarketForecastView::cardBuilt(QWidget *card)
{
    for (ForecastMetricsTable *t : card->findChildren<ForecastMetricsTable *>()) {
        if (const int offset = m_tableOffsets.value(t->objectName()); offset > 0)
            t->setHorizontalOffset(offset);
    }
}

void MarketForecastView::buildCardsInView()
{
    using namespace forecast_view_parts;
    QWidget *content = m_scroll ? m_scroll->widget() : nullptr;
    // Laying out and building can move the scroll bar, whose signal calls this method again;
    // `m_filling` turns that inner call away. A hidden view builds nothing, as its sizes cannot be
    // relied on.
    if (m_filling || !content || m_slots.isEmpty() || !isVisible())
        return;
    m_filling = true;
    // Each pass lays the content out at its width (a built card moves the ones below it) and
    // builds the slots that meet the band around the view.
    for (int pass = 0; pass < 8; ++pass) {
        // Sent directly and not posted, so that the scroll area updates its sizes before the
        // positions are read below.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &request);
        if (content->layout())
            content->layout()->activate();
        // With the bar at 1000 and a viewport 600 high the band runs from 800 to 1800. A slot at
        // 1700 is built; one at 300 with height 480 ends at 780 and is left empty.
        const int top = m_scroll->verticalScrollBar()->value() - kBuildAhead;
        const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kBuildAhead;
        bool builtAny = false;
        for (const QPointer<ForecastCardSlot> &slot : std::as_const(m_slots)) {
            if (!slot || slot->built())
                continue;
            // Measured in the content's coordinates, the same ones the scroll bar's value refers
            // to.
            const int y = slot->mapTo(content, QPoint(0, 0)).y();
            if (y <= bottom && y + slot->height() >= top) {
                // The slots below still report their old places in this pass. The next pass lays
                // out again and finds those that have moved into or remain in the band.
                cardBuilt(slot->build());
                builtAny = true;
            }
        }
        // Normally the loop ends here, when a pass finds nothing left to build. The limit of 8
        // passes bounds the work if heights keep shifting.
        if (!builtAny)
            break;
    }
    // The slots still empty take the average height of the built cards.
    int total = 0;
    int built = 0;
    for (const QPointer<ForecastCardSlot> &slot : std::as_const(m_slots)) {
        if (slot && slot->built() && slot->height() > 0) {
            total += slot->height();
            ++built;
        }
    }
    // Built cards of 400 and 500 give 450. The value goes to slots created by the next rebuild, as
    // an existing slot keeps its own estimate. With no built card the previous average stays.
    if (built > 0)
        m_cardEstimate = total / built;
    m_filling = false;
}

void MarketForecastView::applyInsets()
{
    // There is no column until the first rebuild, yet a resize can come before it.
    if (!m_column)
        return;
    const QSize screen = window() ? window()->size() : size();
    const bool landscape = screen.width() > screen.height();
    // A full-screen window of 900 by 600 gets the landscape margin; one of 600 by 900, or a square
    // one, gets the usual spacing.
    const int top = m_frame->fullScreen() && landscape ? kForecastFullScreenLandscapeTop : ui::kSpacingM;
    m_column->setContentsMargins(ui::kSpacingM, top, ui::kSpacingM, ui::kSpacingM);
}

QWidget *MarketForecastView::buildHeaderRow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    widget_kit::HostedHeaderKeys keys;
    keys.openFullScreen = QString::fromLatin1(kForecastFullScreenKey);
    keys.refresh = QString::fromLatin1(kForecastRefreshKey);
    auto *header = new widget_kit::HostedHeader(keys);
    const bool full = m_state->fullMode();
    const QString guideId = QString::fromLatin1(full ? kForecastGuideId : kForecastSummaryGuideId);
    // Only the full mode has sub-views, so only there does the guide button name a section to open
    // at.
    header->addButton(settings::newWidgetGuideButton(
        guideId, l.sectionMarketForecast(),
        full ? std::optional<QString>(forecastGuideSection(m_state->choices().viewIndex)) : std::nullopt));
    header->setOnRefresh([this] { m_state->loadMarketForecast(false); });
    // A load leaves Refresh in place, disabled: the progress line under the filters shows it.
    header->refreshButton()->setEnabled(!m_state->loading());
    m_frame->adoptHeader(header);
    return header;
}

QWidget *MarketForecastView::buildHowToRead()
{
    using namespace forecast_view_parts;
    const L &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    auto *section = ui::keyed(new QWidget, QString::fromLatin1(kForecastHowToReadKey));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    const bool open = m_state->howToReadOpen();
    // The suffix gives the tile a name of its own, apart from the section's. The rebuild after a
    // click finds the tile by it and returns the focus.
    auto *tile = ui::keyed(new QToolButton, QString::fromLatin1(kForecastHowToReadKey) + QStringLiteral(":tile"));
    tile->setAutoRaise(true);
    tile->setCheckable(true);
    // Set before the signal is connected below; otherwise building an open tile would count as a
    // click and cause another rebuild.
    tile->setChecked(open);
    tile->setFocusPolicy(Qt::StrongFocus);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setAccessibleName(l.howToRead());
    auto *tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs);
    tileRow->setSpacing(ui::kSpacingS);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("menu_book"), c.onSurfaceVariant, kHowToReadIconSize).pixmap(kHowToReadIconSize));
    // The icon and the labels lie on top of the button. Letting the mouse through them makes the
    // whole tile clickable.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    tileRow->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = ui::label(ui::TextRole::BodyStrong, l.howToRead());
    auto *subtitle = ui::label(ui::TextRole::BodySmall, l.forecastHowToReadSubtitle(), ui::Tone::Muted);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    tileRow->addLayout(texts, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(ui::materialIcon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), c.onSurfaceVariant,
                                        ui::kSmallIconSize)
                           .pixmap(ui::kSmallIconSize));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    tileRow->addWidget(chevron);
    // A tool button works out its size from its own text and icon and ignores a layout placed
    // inside it, so the height has to be taken from the row.
    tile->setMinimumHeight(tileRow->sizeHint().height());
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(tile);
    if (open) {
        const QString paragraphs[] = {l.forecastHowToRead1(), l.forecastHowToRead2(), l.forecastHowToRead3(),
                                      l.forecastHowToRead4(), l.forecastHowToRead5()};
        const QFont font = ui::theme().font(ui::scaledFontSize(this, kParagraphFontSize));
        for (const QString &text : paragraphs) {
            auto *line = ui::label(ui::TextRole::BodySmall, QStringLiteral("•  ") + text);
            line->setFont(font);
            line->setWordWrap(true);
            line->setTextFormat(Qt::PlainText);
            line->setContentsMargins(ui::kSpacingXs, 0, 0, ui::kSpacingXs + ui::kSpacingXxs);
            column->addWidget(line);
        }
    }
    connect(tile, &QToolButton::toggled, this, [this](bool on) {
        // The state is changed at once and only the redraw waits, so a rebuild that comes in
        // between already shows the new setting.
        m_state->setHowToReadOpen(on);
        // After the click has been handled: the tile is rebuilt.
        ui::afterFrame(this, [this] { rebuild(); });
    });
    return section;
}

QWidget *MarketForecastView::buildSubViews()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *choice = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kForecastSubViewsKey));
    choice->setLabelsFromWidth(forecast_view_parts::kSubViewLabelsFrom);
    // The numbers are the stored view index. The filters, the guide sections and the cards rely on
    // the same order: forecast, trade risk, validation.
    choice->setOptions({{0, QStringLiteral("online_prediction"), l.forecastViewForecast()},
                        {1, QStringLiteral("shield"), l.forecastViewTradeRisk()},
                        {2, QStringLiteral("fact_check"), l.forecastViewValidation()}});
    choice->setSelected(m_state->choices().viewIndex);
    connect(choice, &ui::SegmentedChoice::changed, this, [this](const QVariant &v) {
        const int index = std::clamp(v.toInt(), 0, 2);
        // Choosing the current view again must not cause a change and a rebuild.
        if (index == m_state->choices().viewIndex)
            return;
        // The host may have given no section holder, or it may be gone. The guide is moved on
        // before the state changes, since that change can replace this control.
        if (const QPointer<widget_kit::GuideSectionHolder> &guide = m_frame->params().guideSection)
            guide->setValue(forecastGuideSection(index));
        m_state->applyFilterChange([index](ForecastViewState &s) { s.viewIndex = index; }, false);
    });
    return choice;
}

QWidget *MarketForecastView::buildFilters(const ForecastPageModel &model)
{
    using namespace forecast_view_parts;
    const L &l = l10n::catalogueOf(this);
    const ForecastViewState &c = m_state->choices();
    const bool full = m_state->fullMode();
    const int view = std::clamp(c.viewIndex, 0, 2);
    auto *row = new QWidget;
    auto *flow = new ui::FlowLayout(row, ui::kSpacingM, ui::kSpacingS);
    // Guarded because the callbacks below are kept by widgets: once the state is gone they do
    // nothing.
    QPointer<MarketForecastState> state(m_state.get());
    // Makes the callback for a plain text filter from the field it writes. With the `horizon`
    // field, choosing "240" stores "240" there, and choosing "All" stores the empty string.
    const auto setter = [state](QString ForecastViewState::*field) {
        return [state, field](const QString &value) {
            if (state)
                state->applyFilterChange([field, value](ForecastViewState &s) { s.*field = value; });
        };
    };
    const auto key = [](const char *suffix) { return QString::fromLatin1(kForecastFilterKeyPrefix) + QLatin1String(suffix); };
    const QString all = l.forecastFilterAll();

    // The coin: a quick pick that follows the linked coin.
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.value = c.symbol;
    spec.label = l.forecastSymbolCaption();
    spec.isCoinField = true;
    // The current coin is passed along with the known ones, so that the list can take it into
    // account.
    spec.options = widget_kit::buildSymbolQuickPickOptions(
        offeredForecastSymbols(m_state->facets(), model.records(), c.symbol), all, QString());
    widget_kit::LinkedCoinSource *linked = m_frame->params().linkedCoin;
    spec.onSelected = [state, linked](const QVariant &v) {
        const QString symbol = v.toString();
        if (!state)
            return;
        state->applyFilterChange([symbol](ForecastViewState &s) { s.symbol = symbol; });
        // "All" stays within this view: an empty symbol is not passed on to the linked coin. With
        // no linked source the choice is local too.
        if (linked && !symbol.isEmpty())
            linked->setLinkedCoin(symbol);
    };
    auto *symbolRow = new QWidget;
    auto *symbolLine = new QHBoxLayout(symbolRow);
    symbolLine->setContentsMargins(0, 0, 0, 0);
    auto *symbol = ui::keyed(new ui::QuickPickButton(spec, ui::kQuickPickHeight), key("symbol"));
    symbol->setToolTip(l.forecastSymbolCaption());
    symbolLine->addWidget(symbol);
    flow->addWidget(captioned(l.forecastSymbolCaption(), symbolRow, kPickerOuterMaxWidth));
    // Belongs to the symbol row and goes with it at the next rebuild, which is why rebuild()
    // clears this pointer first.
    m_linkScope = new ui::LinkedCoinScope(symbolRow);
    m_linkScope->setSpec(spec);

    Options horizons;
    for (int h : m_state->availableHorizons())
        horizons.append({QString::number(h), horizonLabel(h)});
    flow->addWidget(filterPicker(key("horizon"), l.forecastHorizonCaption(), c.horizon, horizons, all, horizonExtraLabel,
                                 setter(&ForecastViewState::horizon)));
    // For filters whose unlisted values have no better label: such a value is shown as its own
    // text.
    const auto identity = [](const QString &v) { return v; };
    if (full) {
        const Options quality{{QStringLiteral("PROMISING"), l.forecastQualityPromising()},
                              {QStringLiteral("NO_EDGE"), l.forecastQualityNoEdge()},
                              {QStringLiteral("INSUFFICIENT_EVIDENCE"), l.forecastInsufficientEvidence()}};
        // Each sub-view keeps its own quality choice, so the callback writes to the entry of the
        // view it was built for. The general setter cannot address an array entry.
        flow->addWidget(filterPicker(key("quality"), l.forecastQualityCaption(), c.qualityByView[size_t(view)], quality, all,
                                     identity, [state, view](const QString &value) {
                                         if (state)
                                             state->applyFilterChange(
                                                 [view, value](ForecastViewState &s) { s.qualityByView[size_t(view)] = value; });
                                     }));
    }
    if (view == 1) {
        Options books = m_state->knownBooks();
        // A stored book that is not in the list is shown as "All", without an extra entry for it.
        // The stored choice itself stays as it was.
        bool known = false;
        for (const auto &entry : books)
            known = known || entry.first == c.book;
        flow->addWidget(filterPicker(QString::fromLatin1(kForecastBookFilterKey), l.forecastBookCaption(),
                                     known ? c.book : QString(), books, all, {}, setter(&ForecastViewState::book),
                                     kBookOuterMaxWidth));
    }
    if (view == 0) {
        const Options directions{{QStringLiteral("UP"), l.forecastDirectionUp()},
                                 {QStringLiteral("DOWN"), l.forecastDirectionDown()},
                                 {QStringLiteral("SIDEWAYS"), l.forecastDirectionSideways()},
                                 {QStringLiteral("MIXED"), l.forecastDirectionMixed()}};
        flow->addWidget(filterPicker(key("direction"), l.forecastDirectionCaption(), c.direction, directions, all, identity,
                                     setter(&ForecastViewState::direction)));
        // The values are compared as text, so the spelling counts: a stored ".5" matches the first
        // entry, while "0.5" would be added as an entry of its own.
        const Options probabilities{{QStringLiteral(".5"), l.forecastProbability50()},
                                    {QStringLiteral(".6"), l.forecastProbability60()},
                                    {QStringLiteral(".7"), l.forecastProbability70()}};
        flow->addWidget(filterPicker(key("probability"), l.forecastProbabilityCaption(), c.minimumProbability, probabilities,
                                     all, identity, setter(&ForecastViewState::minimumProbability)));
    }
    if (view == 1) {
        const Options trade{{QStringLiteral("LONG"), l.forecastTradeLong()}, {QStringLiteral("SHORT"), l.forecastTradeShort()}};
        flow->addWidget(filterPicker(key("trade-direction"), l.forecastTradeDirectionCaption(), c.tradeDirection, trade, all,
                                     identity, setter(&ForecastViewState::tradeDirection)));
        Options frames;
        for (const QString &tf : m_state->knownTimeframes())
            frames.append({tf, tf});
        flow->addWidget(filterPicker(key("timeframe"), l.forecastTimeframeCaption(), c.tradeTimeframe, frames, all, identity,
                                     setter(&ForecastViewState::tradeTimeframe)));
        const Options rates{{QStringLiteral("available"), l.forecastRatesAvailable()},
                            {QStringLiteral("unavailable"), l.forecastUnavailable()}};
        flow->addWidget(filterPicker(key("rates"), l.forecastRatesCaption(), c.riskAvailability, rates, all, identity,
                                     setter(&ForecastViewState::riskAvailability)));
    }
    if (view != 1) {
        const Options readiness{{QStringLiteral("ready"), l.forecastStatusShadow()},
                                {QStringLiteral("unavailable"), l.forecastUnavailable()}};
        // Kept for each sub-view, like the quality filter, and so written through a callback of
        // its own.
        flow->addWidget(filterPicker(key("readiness"), l.forecastReadinessCaption(), c.readinessByView[size_t(view)], readiness,
                                     all, identity, [state, view](const QString &value) {
                                         if (state)
                                             state->applyFilterChange(
                                                 [view, value](ForecastViewState &s) { s.readinessByView[size_t(view)] = value; });
                                     }));
    }
    if (view == 2) {
        const Options metrics{{QStringLiteral("brier"), l.forecastMetricBrier()},
                              {QStringLiteral("mae"), l.forecastMetricMae()},
                              {QStringLiteral("coverage_high"), l.forecastMetricCoverageHigh()},
                              {QStringLiteral("coverage_low"), l.forecastMetricCoverageLow()}};
        flow->addWidget(filterPicker(key("validation"), l.forecastValidationCaption(), c.validationMetric, metrics, all,
                                     identity, setter(&ForecastViewState::validationMetric)));
    }
    return row;
}

void MarketForecastView::replaceContent(QWidget *content)
{
    // A table in the same place (the same key) keeps its sideways position across the rebuild;
    // the cards take theirs as they are built.
    if (QWidget *old = m_scroll->widget()) {
        // Offsets of 0 are stored too; otherwise a table moved back to the left would return to
        // its older position after the rebuild.
        for (const ForecastMetricsTable *t : old->findChildren<ForecastMetricsTable *>())
            m_tableOffsets.insert(t->objectName(), t->horizontalOffset());
    }
    // A rebuild may run inside a signal of one of the old controls: they go after it returns.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        // Out of the view's tree, the old controls can no longer be found by name when the focus
        // is given back to their successors.
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(content);
}

void MarketForecastView::rebuild()
{
    using namespace forecast_view_parts;
    const L &l = l10n::catalogueOf(this);
    // Stays set until the new content is in place, and must be cleared on each way out, or
    // scrolling would no longer be saved.
    m_rebuilding = true;
    // Focus goes back to the control of the same key after the rebuild.
    QWidget *focused = QApplication::focusWidget();
    // A focused widget outside the view, or one without a name, gives an empty key, and then the
    // focus is left alone.
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();

    auto *content = new QWidget;
    ui::setStyleProperty(content, "role", QStringLiteral("plain"));
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(ui::kSpacingS);
    // What these members point to belongs to the old content, so they are reset before the new
    // content is built and the old one dropped.
    m_linkScope = nullptr;
    m_shownSymbols.clear();
    m_slots.clear();

    // Without a session token a started view shows an empty page, with neither filters nor
    // pagination.
    if (!m_state->hasToken() && m_frame->started()) {
        m_content = content;
        replaceContent(content);
        m_pagination->hide();
        m_rebuilding = false;
        return;
    }
    const ForecastPageModel model = m_state->pageModel();
    const ForecastViewState &c = m_state->choices();
    // A full-screen copy gets no header row here.
    if (!m_frame->fullScreen())
        m_column->addWidget(buildHeaderRow());
    m_column->addWidget(infoNote(l.forecastExperimentalNote(), false));
    m_column->addWidget(buildHowToRead());
    m_column->addSpacing(ui::kSpacingS);
    if (m_state->fullMode()) {
        m_column->addWidget(buildSubViews());
        m_column->addSpacing(ui::kSpacingS);
    }
    m_column->addWidget(buildFilters(model));
    if (m_state->fullMode() && c.viewIndex == 1)
        m_column->addWidget(infoNote(l.forecastTradeRiskWarning(), true));
    if (m_state->loading()) {
        auto *progress = ui::keyed(new QProgressBar, QString::fromLatin1(kForecastProgressKey));
        // An empty range turns the bar into a busy indicator, as the progress of a load is not
        // known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(ui::kSpacingXs);
        ui::setStyleProperty(progress, "role", QStringLiteral("linear"));
        m_column->addWidget(progress);
    }
    const ForecastReply &reply = m_state->reply();
    // No reply yet counts as an empty status.
    const QString status = reply ? reply->status : QString();
    const bool idle = !m_state->loading() && !m_state->hiddenAfterError();
    if (m_state->hiddenAfterError()) {
        auto *error = ui::keyed(ui::label(ui::TextRole::Body, l.forecastHiddenAfterError(), ui::Tone::Error),
                                QString::fromLatin1(kForecastErrorKey));
        error->setWordWrap(true);
        m_column->addWidget(error);
    }
    // There is something to filter, or the server does the paging, but nothing is left to show.
    // This and the next condition exclude each other, so at most one of the two lines appears.
    if (idle && (!model.records().isEmpty() || model.serverPaged) && status != u"DISABLED" && model.filteredGroups.isEmpty()) {
        auto *empty = ui::keyed(ui::label(ui::TextRole::Body, l.forecastNoMatches(), ui::Tone::Muted),
                                QString::fromLatin1(kForecastEmptyKey));
        empty->setWordWrap(true);
        m_column->addWidget(empty);
    }
    // Covers having no records at all. A paged reply with no records lands here if its status is
    // "DISABLED"; with another status it falls under the "no matches" case above.
    if (idle && model.records().isEmpty() && !(model.serverPaged && status != u"DISABLED")) {
        auto *line = ui::keyed(ui::label(ui::TextRole::Body, forecastStatusText(status, l), ui::Tone::Muted),
                               QString::fromLatin1(kForecastStatusKey));
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        m_column->addWidget(line);
    }
    auto *list = new QWidget;
    if (model.serverPaged)
        list->setObjectName(QString::fromLatin1(kForecastLazyListKey));
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(ui::kSpacingS);
    // During a load the cards of the present reply stay on the page; only the error state removes
    // them.
    if (!m_state->hiddenAfterError()) {
        QList<int> horizons = m_state->availableHorizons();
        bool ok = false;
        // A chosen horizon narrows the cards to that one: "240" gives a list of just 240. An empty
        // or unreadable choice keeps all available horizons.
        if (const int chosen = c.horizon.toInt(&ok); ok && !c.horizon.isEmpty())
            horizons = {chosen};
        const auto entries = [](const QList<const ForecastRecord *> &group) {
            ForecastEntries map;
            for (const ForecastRecord *r : group)
                map.insert(r->horizonMinutes, r);
            return map;
        };
        // The user's time zone, as the cards' time rows name it.
        const QString zoneName =
            platform::normalizeTimeZoneName(m_services.session ? m_services.session->timezone() : QString());
        // An unknown zone name gives an invalid zone, which could not be used to convert times, so
        // UTC takes its place.
        QTimeZone zone(zoneName.toUtf8());
        if (!zone.isValid() || zoneName == u"UTC")
            zone = QTimeZone::utc();
        for (const QString &symbol : model.shownSymbols) {
            ForecastCardInput input;
            input.zone = zone;
            input.zoneName = zoneName;
            // The input holds plain pointers to the records, and an unbuilt slot keeps them for as
            // long as it waits. The records must therefore live as long as the slots made from
            // them.
            input.shown = entries(model.filteredGroups.value(symbol));
            input.all = entries(model.allGroups.value(symbol));
            // The map is arranged by horizon, so the order in which the records came is kept
            // separately.
            for (const ForecastRecord *r : model.allGroups.value(symbol))
                input.allOrder.append(r->horizonMinutes);
            input.detailsOpen = m_state->detailsOpen(symbol);
            input.onDetailsToggled = [state = m_state.get(), symbol](bool open) { state->setDetailsOpen(symbol, open); };
            input.horizons = horizons;
            input.reply = reply;
            input.sectionOpen = [state = m_state.get()](const QString &key) { return state->sectionOpen(key); };
            input.onSectionToggled = [state = m_state.get()](const QString &key, bool open) { state->setSectionOpen(key, open); };
            input.choices = c;
            // The summary has no sub-view switch, so its cards use the forecast view whatever
            // index is stored.
            input.viewIndex = m_state->fullMode() ? c.viewIndex : 0;
            input.fullMode = m_state->fullMode();
            // The input is moved into the builder and from there into the card, so the builder can
            // serve only once. The slot ensures that by dropping it after use.
            auto *slot = new ForecastCardSlot(
                [symbol, input = std::move(input)]() mutable -> QWidget * { return new ForecastDetailsCard(symbol, std::move(input)); },
                m_cardEstimate > 0 ? m_cardEstimate : kFirstCardEstimate,
                [this](ForecastCardSlot *built) {
                    // Reached when Tab lands on an empty slot: restore the tables, bring the card
                    // into view, then move the focus inside.
                    cardBuilt(built->card());
                    m_scroll->ensureWidgetVisible(built, 0, 0);
                    // The focus goes on to the card's first control.
                    for (QWidget *next = built->nextInFocusChain(); next && next != built; next = next->nextInFocusChain()) {
                        if (!built->isAncestorOf(next))
                            break;
                        // Passes over controls that are hidden or disabled, since they could not
                        // take the focus.
                        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(built) && next->isEnabled()) {
                            next->setFocus(Qt::TabFocusReason);
                            break;
                        }
                    }
                });
            cards->addWidget(slot);
            // Added in page order, in step with the list of shown symbols.
            m_slots.append(slot);
            m_shownSymbols.append(symbol);
        }
    }
    m_column->addWidget(list);
    // Takes up the spare height, so that a short list stays at the top and its cards are not
    // stretched.
    m_column->addStretch(1);

    // Read before the swap, which moves the scroll bar.
    const int offset = m_state->scrollOffset();
    m_content = content;
    replaceContent(content);
    // The new slots are in the scroll area by now, which the search for the visible band needs. It
    // uses the bar's present position; the restored one is handled later, by the bar's own signal.
    buildCardsInView();
    applyInsets();
    m_pagination->setVisible(true);
    m_pagination->setPaging(c.pageSize, model.shownPage, model.pageCount, model.total, !m_state->loading());
    m_rebuilding = false;

    if (!focusKey.isEmpty()) {
        // Runs after the first cards are built, so their controls can be found as well. A control
        // in a card still unbuilt is not found, and the focus is then not restored.
        if (QWidget *again = findChild<QWidget *>(focusKey))
            again->setFocus();
    }
    // The scroll offset comes back once the new content has its size.
    QPointer<QScrollArea> scroll(m_scroll);
    ui::afterFrame(this, [this, scroll, offset] {
        // An offset of 0 needs no restoring. The guarded pointer covers a scroll area that was
        // deleted before the frame came.
        if (scroll && offset > 0 && !m_rebuilding) {
            // Setting the bar fires its signal: the flag keeps this from being saved as a scroll
            // by the user, while the cards around the restored position still get built.
            m_rebuilding = true;
            scroll->verticalScrollBar()->setValue(offset);
            m_rebuilding = false;
        }
    });
}

} // namespace analytics
