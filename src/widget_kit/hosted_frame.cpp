/*
 * Builds the common shell of dashboard widgets: a header with its buttons, a card or a bare page
 * around the body, a stack of loading, empty, error and content pages, and rows of filters.
 * HostedFrame keeps the host's parameters and calls the widget back through hooks: a hand-over on
 * first show and on later parameter changes, then cleared caches and a refresh when the language
 * or theme changes. HostedFrameWidget wires those hooks to its own methods. A frame gets its
 * header through place or adoptHeader, and until then header updates are skipped. Callbacks may be
 * empty; they are tested before they are called.
 */
#include "widget_kit/hosted_frame.h"

#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "settings/widgets/widget_options.h"
#include "widget_kit/symbol_options.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace widget_kit {

namespace hosted_frame_parts {

// At most `lines` lines of the label's font (a word-wrapped title never pushes the row down).
void capLines(QLabel *label, int lines)
{
    label->setWordWrap(true);
    // The height comes from the font the label has now, so a later change of font needs another
    // call, as setTitleRole makes.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + ui::kSpacingXxs);
}

void setIconButtonTip(QToolButton *button, const QString &tip)
{
    // The button shows only an icon, so the tip also serves as the name that screen readers
    // announce.
    button->setToolTip(tip);
    button->setAccessibleName(tip);
}

QIcon mutedIcon(const QString &name)
{
    // The theme's colour is fixed into the icon when it is made; after a change of theme the icon
    // has to be made again.
    return ui::materialIcon(name, ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize);
}

} // namespace hosted_frame_parts

using namespace hosted_frame_parts;

QToolButton *flatIconButton(const QString &key, const QString &icon, const QString &tip)
{
    auto *b = new QToolButton;
    if (!key.isEmpty())
        ui::keyed(b, key);
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setIcon(mutedIcon(icon));
    // HostedHeader::restyle reads this name back to make the icon again in the new colours. Code
    // that swaps the icon must update the property too, or the next change of theme brings the old
    // icon back.
    b->setProperty("iconName", icon);
    setIconButtonTip(b, tip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// --- header ---

HostedHeaderKeys HostedHeaderKeys::of(const QString &prefix)
{
    HostedHeaderKeys keys;
    keys.header = prefix + QStringLiteral("-header");
    keys.title = prefix + QStringLiteral("-title");
    keys.subtitle = prefix + QStringLiteral("-subtitle");
    keys.openFullScreen = prefix + QStringLiteral("-open-full-screen");
    keys.refresh = prefix + QStringLiteral("-refresh");
    keys.ring = prefix + QStringLiteral("-header-ring");
    return keys;
}

HostedHeader::HostedHeader(const HostedHeaderKeys &keys, QWidget *parent) : QWidget(parent), m_buttonAlignment()
{
    if (!keys.header.isEmpty())
        ui::keyed(this, keys.header);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(ui::kSpacingXs);
    m_titles = new QVBoxLayout;
    m_titles->setContentsMargins(0, 0, 0, 0);
    m_titles->setSpacing(0);
    m_title = ui::label(ui::TextRole::SectionTitle, QString());
    if (!keys.title.isEmpty())
        ui::keyed(m_title, keys.title);
    capLines(m_title, 2);
    m_titles->addWidget(m_title);
    m_subtitle = new ui::PaintedText;
    if (!keys.subtitle.isEmpty())
        ui::keyed(m_subtitle, keys.subtitle);
    m_subtitle->setTone(ui::Tone::Muted);
    m_subtitle->setMaxLines(2);
    setSubtitleStyle(ui::TextRole::Caption, 0);
    m_subtitle->hide();
    m_titles->addWidget(m_subtitle);
    // The row's order is relied on elsewhere: the titles are item 0, and Open full screen, the
    // ring and Refresh are the last three. addButton counts back from the end and
    // setButtonAlignment skips item 0.
    m_row->addLayout(m_titles, 1);

    m_openFull = flatIconButton(keys.openFullScreen, QStringLiteral("open_in_full"), QString());
    // Looks up the callback at the click, so setOnOpenFullScreen can replace it without connecting
    // again.
    connect(m_openFull, &QToolButton::clicked, this, [this] {
        if (m_onOpenFull)
            m_onOpenFull();
    });
    m_row->addWidget(m_openFull);
    m_ring = new ui::BusyRing(kHostedHeaderRing);
    if (!keys.ring.isEmpty())
        ui::keyed(m_ring, keys.ring);
    m_row->addWidget(m_ring);
    m_refresh = flatIconButton(keys.refresh, QStringLiteral("refresh"), QString());
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_onRefresh)
            m_onRefresh();
    });
    m_row->addWidget(m_refresh);
    // No callback is set yet, so both buttons start hidden.
    showButtons();
}

void HostedHeader::setTitleRole(ui::TextRole role)
{
    ui::setTextRole(m_title, role);
    // The two-line limit was measured with the former font and would cut off or overshoot with the
    // new one.
    capLines(m_title, 2);
}

void HostedHeader::setSubtitleStyle(ui::TextRole role, int gap)
{
    const ui::TextStyle style = ui::textStyle(role);
    m_subtitle->setTextStyle(style.px, style.weight);
    m_titles->setSpacing(gap);
}

void HostedHeader::setSubtitleLines(int lines) { m_subtitle->setMaxLines(lines); }

void HostedHeader::setOpenFullScreenIcon(const QString &icon)
{
    m_openFull->setProperty("iconName", icon);
    m_openFull->setIcon(mutedIcon(icon));
}

void HostedHeader::setButtonAlignment(Qt::Alignment alignment)
{
    // Kept for buttons that addButton inserts later; the loop reaches only those already in the
    // row.
    m_buttonAlignment = alignment;
    // Starts at 1 because item 0 is the layout of the titles, not a button.
    for (int i = 1; i < m_row->count(); ++i)
        if (QWidget *w = m_row->itemAt(i)->widget())
            m_row->setAlignment(w, alignment);
}

// With four items in the row the first added button goes to index 1, right after the titles; the
// next sees five items and goes to index 2, so added buttons keep the order of the calls.
void HostedHeader::addButton(QWidget *button)
{
    // Before Open full screen, the ring and Refresh.
    m_row->insertWidget(m_row->count() - 3, button, 0, m_buttonAlignment);
}

void HostedHeader::setTexts(const HostedHeaderTexts &texts)
{
    m_title->setText(texts.title);
    m_subtitle->setText(texts.subtitle);
    // An empty subtitle is hidden so that it takes no height below the title.
    m_subtitle->setVisible(!texts.subtitle.isEmpty());
    setIconButtonTip(m_openFull, texts.openFullScreen);
    setIconButtonTip(m_refresh, texts.refresh);
}

void HostedHeader::setOnOpenFullScreen(std::function<void()> open)
{
    m_onOpenFull = std::move(open);
    showButtons();
}

void HostedHeader::setOnRefresh(std::function<void()> refresh)
{
    m_onRefresh = std::move(refresh);
    showButtons();
}

void HostedHeader::setLoading(bool loading)
{
    m_loading = loading;
    showButtons();
}

// Derives the visibility of all three from the callbacks and the loading flag, so every setter
// ends here. While loading, the ring replaces Refresh, which keeps the user from starting another
// load with that button. The ring shows even when there is no refresh callback.
void HostedHeader::showButtons()
{
    m_openFull->setVisible(bool(m_onOpenFull));
    m_ring->setVisible(m_loading);
    m_refresh->setVisible(!m_loading && m_onRefresh);
}

void HostedHeader::restyle()
{
    // Widgets in the row are direct children of the header, so this also reaches added tool
    // buttons. Those without an "iconName" are left to restyle themselves.
    for (QToolButton *b : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        const QString icon = b->property("iconName").toString();
        if (!icon.isEmpty())
            b->setIcon(mutedIcon(icon));
    }
}

// --- frame ---

HostedFrame::HostedFrame(QWidget *widget, const HostedWidgetParams &params, HostedFrameHooks hooks)
    : QObject(widget), m_widget(widget), m_params(params), m_hooks(std::move(hooks))
{
    // The first hand-over waits until the widget is first shown, so work started by the hook does
    // not begin for a widget nobody has opened.
    m_firstShow = ui::onFirstShow(widget, [this] {
        if (m_hooks.handHost)
            m_hooks.handHost(HostHandOver{true, false, false});
    });
    ui::onLanguageChanged(this, [this] { followLanguage(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, [this] { followTheme(); });
}

bool HostedFrame::started() const { return m_firstShow->happened(); }

void HostedFrame::setHostParams(const HostedWidgetParams &params)
{
    HostHandOver change;
    // Both comparisons need the old parameters and must come before the assignment. Any difference
    // in the tick counts, for example 3 to 4, not only a larger number.
    change.newTick = params.refreshTick != m_params.refreshTick;
    change.legendChanged = params.showLegend != m_params.showLegend;
    m_params = params;
    offerFullScreen();
    // Before the first show only the stored parameters change; the hand-over on first show then
    // finds the latest ones.
    if (started() && m_hooks.handHost)
        m_hooks.handHost(change);
}

void HostedFrame::followLanguage()
{
    showHeaderTexts();
    // Caches go before the refresh; the other way round, the refresh could reuse content built in
    // the former language.
    if (m_hooks.clearCaches)
        m_hooks.clearCaches();
    if (m_hooks.refresh)
        m_hooks.refresh();
}

void HostedFrame::followTheme()
{
    // Only the icons carry theme colours fixed in advance, so the header's texts need not be set
    // again here.
    if (m_header)
        m_header->restyle();
    if (m_hooks.clearCaches)
        m_hooks.clearCaches();
    if (m_hooks.refresh)
        m_hooks.refresh();
}

void HostedFrame::showHeaderTexts()
{
    if (m_header && m_hooks.headerTexts)
        m_header->setTexts(m_hooks.headerTexts());
}

void HostedFrame::offerFullScreen()
{
    if (!m_header)
        return;
    if (!m_params.onOpenFullScreen) {
        // An empty callback also hides the button, through showButtons.
        m_header->setOnOpenFullScreen({});
        return;
    }
    // The header holds this lambda and may outlive the frame, hence the guarded pointer. The
    // parameters and the view state are read at the click, so the host gets the view as it is
    // then; without a viewState hook it gets an invalid QVariant.
    QPointer<HostedFrame> self(this);
    m_header->setOnOpenFullScreen([self] {
        if (self && self->m_params.onOpenFullScreen)
            self->m_params.onOpenFullScreen(self->m_hooks.viewState ? self->m_hooks.viewState() : QVariant());
    });
}

void HostedFrame::adoptHeader(HostedHeader *header)
{
    // Stored first, because both calls below do nothing while m_header is null.
    m_header = header;
    showHeaderTexts();
    offerFullScreen();
}

void HostedFrame::place(QWidget *host, HostedHeader *header, QWidget *body, const HostedForm &form)
{
    // The host must not have a layout yet, so a frame is placed once for each host.
    Q_ASSERT(!host->layout());
    auto *root = new QVBoxLayout(host);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(ui::kSpacingS);
    if (header) {
        root->addWidget(header);
        // On the full-screen page the header is hidden but still adopted, so its texts and
        // callbacks stay current.
        header->setVisible(!fullScreen());
        adoptHeader(header);
    }
    if (fullScreen() && !form.cardOnPage) {
        // Padding of all zeros counts as not given and leaves the body's own margins as they are.
        if (QLayout *inner = body->layout(); inner && !form.pagePadding.isNull())
            inner->setContentsMargins(form.pagePadding);
        // Without a card the body itself takes that role and fills the page.
        m_card = body;
        root->addWidget(body, 1);
        return;
    }
    auto *card = new ui::Card;
    if (!form.cardKey.isEmpty())
        ui::keyed(card, form.cardKey);
    card->body()->setContentsMargins(form.cardPadding);
    card->body()->addWidget(body);
    m_card = card;
    // A filling card takes all the height left over; otherwise the stretch below takes it and the
    // card stays at the top at its own height.
    if (form.cardFills) {
        root->addWidget(card, 1);
    } else {
        root->addWidget(card);
        root->addStretch(1);
    }
}

// Fixes the card's height on the dashboard only; on the full-screen page it goes on following the
// page. Both limits are compared so that repeated calls with the same height change nothing.
void HostedFrame::fitCard(int height)
{
    if (m_card && !fullScreen() && (m_card->minimumHeight() != height || m_card->maximumHeight() != height))
        m_card->setFixedHeight(height);
}

// --- load stack ---

LoadPage loadPageFor(bool loading, bool held, bool failed)
{
    // Data already held wins over everything: a reload or a failed refresh keeps the old content
    // on screen. With nothing held, a running load hides an earlier failure, and the error page
    // appears only once loading has ended.
    if (held)
        return LoadPage::Content;
    if (loading)
        return LoadPage::Loading;
    return failed ? LoadPage::Error : LoadPage::NoData;
}

LoadStack::LoadStack(const LoadStackKeys &keys, QWidget *parent) : QStackedWidget(parent)
{
    m_loading = ui::centredRingPage();
    if (!keys.loading.isEmpty())
        ui::keyed(m_loading, keys.loading);
    // A QStackedWidget makes its first page the current one, so the loading page shows until
    // showPage picks another.
    addWidget(m_loading);

    m_noData = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    if (!keys.noData.isEmpty())
        ui::keyed(m_noData, keys.noData);
    m_noData->setAlignment(Qt::AlignCenter);
    m_noData->setWordWrap(true);
    addWidget(m_noData);

    m_error = new QWidget;
    if (!keys.error.isEmpty())
        ui::keyed(m_error, keys.error);
    auto *column = new QVBoxLayout(m_error);
    column->setSpacing(ui::kSpacingS);
    column->addStretch(1);
    m_errorIcon = new QLabel;
    column->addWidget(m_errorIcon, 0, Qt::AlignHCenter);
    m_errorText = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    if (!keys.errorText.isEmpty())
        ui::keyed(m_errorText, keys.errorText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    // Stays hidden until setTexts brings a message, leaving the icon and the retry button on the
    // page.
    m_errorText->hide();
    column->addWidget(m_errorText);
    m_retry = ui::textButton();
    if (!keys.retry.isEmpty())
        ui::keyed(m_retry, keys.retry);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    addWidget(m_error);

    ui::followLanguageAndTheme(
        this,
        [this] {
            // A text set through setNoDataText is the owner's and is not overwritten when the
            // language changes; the owner has to pass its translation again.
            if (!m_noDataText)
                m_noData->setText(l10n::catalogueOf(this).noDataAvailable());
        },
        [this] {
            const ui::ColorScheme &c = ui::theme().colors();
            m_errorIcon->setPixmap(ui::materialIcon(QStringLiteral("cloud_off"), c.onSurfaceVariant, kLoadErrorIcon)
                                       .pixmap(kLoadErrorIcon, kLoadErrorIcon));
            m_retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), c.primary, ui::kSmallIconSize));
        });
    setOnRetry({}, true);
}

void LoadStack::setOnRetry(std::function<void()> retry, bool withIcon)
{
    m_onRetry = std::move(retry);
    m_errorIcon->setVisible(withIcon);
}

void LoadStack::setTexts(const QString &retry, const QString &errorMessage)
{
    // These texts are not among those the stack updates on a change of language, so the owner
    // calls this again with new ones.
    m_retry->setText(retry);
    m_errorText->setText(errorMessage);
    m_errorText->setVisible(!errorMessage.isEmpty());
}

void LoadStack::setNoDataText(const std::optional<QString> &text)
{
    // Remembering the optional tells the language handler whose text is shown. An empty string
    // still counts as the owner's text and leaves the page blank; only nullopt brings back the
    // catalogue's text.
    m_noDataText = text;
    m_noData->setText(text ? *text : l10n::catalogueOf(this).noDataAvailable());
}

void LoadStack::addPage(QWidget *page)
{
    // The first page added is the one showPage falls back to when it is given no content widget.
    if (!m_firstContent)
        m_firstContent = page;
    addWidget(page);
}

void LoadStack::showPage(LoadPage page, QWidget *content)
{
    switch (page) {
    case LoadPage::Loading: setCurrentWidget(m_loading); return;
    case LoadPage::NoData: setCurrentWidget(m_noData); return;
    case LoadPage::Error: setCurrentWidget(m_error); return;
    case LoadPage::Content: break;
    }
    // With neither a given page nor a first one, the current page stays. A given page must already
    // have been added to the stack.
    if (QWidget *shown = content ? content : m_firstContent)
        setCurrentWidget(shown);
}

// --- status header ---

settings::WidgetStatusHeader *addStatusHeader(QBoxLayout *column, const QString &key, const QMargins &padding,
                                              bool scrollLeading)
{
    auto *header = new settings::WidgetStatusHeader;
    if (!key.isEmpty())
        ui::keyed(header, key);
    header->setPadding(padding);
    header->setScrollLeading(scrollLeading);
    column->addWidget(header);
    column->addWidget(ui::horizontalDivider());
    return header;
}

settings::LegendToggleButton *addLegendAndRefresh(HostedHeader *header, const QString &legendKey,
                                                  std::function<void()> toggleLegend, std::function<void()> refresh,
                                                  bool legendsShown)
{
    // Both callbacks are dropped once the header is gone, so they are not run against a widget
    // that is being taken down.
    QPointer<HostedHeader> guard(header);
    auto *toggle = ui::keyed(new settings::LegendToggleButton(legendsShown,
                                                              [guard, toggleLegend = std::move(toggleLegend)] {
                                                                  if (guard && toggleLegend)
                                                                      toggleLegend();
                                                              }),
                             legendKey);
    header->addButton(toggle);
    header->setOnRefresh([guard, refresh = std::move(refresh)] {
        if (guard && refresh)
            refresh();
    });
    return toggle;
}

// Gives the choice a minimum size at which each segment fits: segments 40, 44 and 40 wide need
// 124, and the height is that of the tallest but at least kSegmentHeight.
void fitSegments(ui::SegmentedChoice *choice, bool iconsOnly)
{
    int width = 0;
    int height = ui::kSegmentHeight;
    for (ui::SegmentButton *b : choice->segments()) {
        // To measure the icon-only width the label is switched off for a moment and then put back,
        // so the segment looks as before while the minimum allows for the narrow form.
        const bool shows = b->showsLabel();
        if (iconsOnly)
            b->setShowsLabel(false);
        width += b->sizeHint().width();
        height = std::max(height, b->sizeHint().height());
        if (iconsOnly)
            b->setShowsLabel(shows);
    }
    choice->setMinimumSize(width, height);
}

ui::SegmentedChoice *addViewSwitch(QBoxLayout *column, const QString &key, int labelsFrom, Qt::Alignment alignment,
                                   std::function<void(const QString &)> picked)
{
    auto *views = ui::keyed(new ui::SegmentedChoice, key);
    views->setLabelsFromWidth(labelsFrom);
    QObject::connect(views, &ui::SegmentedChoice::changed, views, [picked = std::move(picked)](const QVariant &value) {
        // An invalid value means that nothing is chosen and is not reported as an empty view id.
        if (picked && value.isValid())
            picked(value.toString());
    });
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingXs);
    layout->addWidget(views, 1, alignment);
    column->addWidget(row);
    return views;
}

CoinFilters addCoinFilters(ui::FlowLayout *flow, const CoinFilterSpec &spec)
{
    CoinFilters filters;
    // Starts with an empty spec; the label, the options and the callback have to be supplied
    // later.
    filters.symbol = ui::keyed(new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight), spec.symbolKey);
    flow->addWidget(filters.symbol);
    filters.timeframe = new ui::CompactDropdown;
    filters.timeframe->setOnChanged([picked = spec.timeframePicked](const QVariant &value) {
        if (picked && value.isValid())
            picked(value.toString());
    });
    flow->addWidget(new ui::CompactDropdownField(filters.timeframe, spec.timeframeMin, spec.timeframeMax));
    // Keeps the chart button's place between the timeframe and the window while showChartButton
    // deletes and remakes the button itself.
    filters.chartButtonHolder = new QWidget;
    auto *holder = new QHBoxLayout(filters.chartButtonHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(filters.chartButtonHolder);
    filters.window = ui::keyed(new ui::SegmentedChoice, spec.windowKey);
    QList<ui::SegmentOption> windows;
    for (int hours : spec.windowHours)
        windows.append({hours, QString(), spec.windowLabel ? spec.windowLabel(hours) : QString()});
    filters.window->setOptions(windows);
    filters.window->setLabelsFromWidth(0);
    // Comes after setOptions because it measures the segments that the options create.
    fitSegments(filters.window);
    QObject::connect(filters.window, &ui::SegmentedChoice::changed, filters.window,
                     [picked = spec.windowPicked](const QVariant &value) {
                         if (picked)
                             picked(value.toInt());
                     });
    flow->addWidget(filters.window);
    return filters;
}

void CoinFilters::showTimeframes(const QList<ui::QuickPickOption> &options, const QStringList &listed, const QString &shown,
                                 const QString &keyPrefix) const
{
    QList<ui::MenuEntry> entries;
    for (const ui::QuickPickOption &option : options)
        entries.append({option.value, option.label, option.enabled, QString()});
    // The entries are set before the value, so the value is chosen from the new list.
    timeframe->setItems(entries);
    // A timeframe that is not listed leaves the dropdown without a choice and the object name as
    // the bare prefix: with "tf-" and "1h" the name is "tf-1h" when listed, otherwise "tf-".
    const bool held = listed.contains(shown);
    timeframe->setValue(held ? QVariant(shown) : QVariant());
    timeframe->setObjectName(keyPrefix + (held ? shown : QString()));
}

void CoinFilters::showChartButton(const QString &coin, const QString &shownTimeframe, int size, const MakeChartButton &make,
                                  bool shown)
{
    const QString key = coin + QLatin1Char('|') + shownTimeframe;
    // A button is made only when the coin or the timeframe changes, for example from "BTC|1h" to
    // "BTC|4h"; other calls only show or hide it. The size is used at that moment alone and does
    // not cause a new button.
    if (key != chartButtonKey && make) {
        chartButtonKey = key;
        delete chartButton;
        chartButton = make(coin, shownTimeframe, size);
        // The factory may return null; the holder then stays hidden, and the factory is not asked
        // again until the pair changes.
        if (chartButton)
            chartButtonHolder->layout()->addWidget(chartButton);
    }
    chartButtonHolder->setVisible(shown && chartButton != nullptr);
}

ui::QuickPickSpec coinQuickPick(const QString &label, const QString &coin, const QStringList &coins,
                                std::function<void(const QString &)> picked)
{
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.label = label;
    spec.isCoinField = true;
    // An empty coin becomes an invalid value, meaning no choice, rather than a choice of the empty
    // string.
    spec.value = coin.isEmpty() ? QVariant() : QVariant(coin);
    spec.options = buildSymbolQuickPickOptions(coins, std::nullopt);
    spec.onSelected = [picked = std::move(picked)](const QVariant &value) {
        if (picked && value.isValid())
            picked(value.toString());
    };
    return spec;
}

ui::QuickPickSpec timeframeQuickPick(const QString &label, const QString &timeframe, QList<ui::QuickPickOption> options,
                                     std::function<void(const QString &)> picked)
{
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("timeframe");
    spec.label = label;
    spec.value = timeframe;
    spec.options = std::move(options);
    spec.onSelected = [picked = std::move(picked)](const QVariant &value) {
        if (picked && value.isValid())
            picked(value.toString());
    };
    return spec;
}

ui::QuickPickSpec windowQuickPick(const QString &label, int windowHours, const QList<int> &hours, std::function<void(int)> picked)
{
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("window");
    spec.label = label;
    // The hours travel as text, 24 as "24", and onSelected turns them back into a number. Text
    // that is not a whole number is ignored.
    spec.value = QString::number(windowHours);
    spec.options = settings::buildWindowOptions(hours);
    spec.onSelected = [picked = std::move(picked)](const QVariant &value) {
        bool ok = false;
        const int chosen = value.toString().toInt(&ok);
        if (picked && ok)
            picked(chosen);
    };
    return spec;
}

// --- the widget on a frame ---

HostedFrameWidget::HostedFrameWidget(const char *key, const HostedWidgetParams &params, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QString::fromLatin1(key));
    HostedFrameHooks hooks;
    // The hooks hold a plain pointer to this widget. The frame is created as its child and is
    // destroyed with it.
    hooks.handHost = [this](const HostHandOver &handOver) { handHost(handOver); };
    hooks.clearCaches = [this] { clearCaches(); };
    hooks.refresh = [this] { refresh(); };
    hooks.headerTexts = [this] { return headerTexts(); };
    hooks.viewState = [this] { return viewState(); };
    m_frame = new HostedFrame(this, params, std::move(hooks));
}

void HostedFrameWidget::setHostParams(const HostedWidgetParams &params)
{
    // The frame takes the parameters first so that the refresh works with the new ones. The
    // refresh also runs before the first show, when the frame makes no hand-over.
    m_frame->setHostParams(params);
    refresh();
}

void HostedFrameWidget::clearCaches()
{
    // Empties the strings but keeps them registered. The list holds plain pointers, so each string
    // must live as long as the widget can still be told to clear its caches.
    for (QString *key : m_builtKeys)
        key->clear();
}

HostedHeaderTexts HostedFrameWidget::headerTexts() const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // A text id that is not set gives an empty string; for the subtitle this makes
    // HostedHeader::setTexts hide the line.
    const auto text = [&l](HostedHeaderTextIds::Text id) { return id ? (l.*id)() : QString(); };
    return {text(m_textIds.title), text(m_textIds.subtitle), text(m_textIds.openFullScreen), text(m_textIds.refresh)};
}

void HostedFrameWidget::showState(ui::Notifier *state)
{
    // Each call adds a connection and removes none, so passing the same notifier twice would
    // refresh twice for each change.
    connect(state, &ui::Notifier::changed, this, [this] { refresh(); });
    // Shows the state as it already is, without waiting for its next change.
    refresh();
}

} // namespace widget_kit
