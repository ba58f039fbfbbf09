/*
 * Builds the open trades tab and runs its actions: a trade's record, the editor, the listing and
 * the new-trade form. Rows, loading state and sort order belong to the TradesTab; its change
 * signal drives refresh(), which chooses what is visible and gives the table a kept copy of the
 * rows when something shown has changed. Clicks travel the other way, from the table and buttons
 * to the TradesTab or to a coroutine that opens a dialog. The card may be gone when such a
 * coroutine resumes, so a QPointer is checked before any member is touched.
 */
#include "trades/book/open_trades_card.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_guide.h"
#include "trades/book/new_trade_form_page.h"
#include "trades/book/open_trades_table.h"
#include "trades/book/trade_book_state.h"
#include "trades/book/trade_editor_dialog.h"
#include "trades/book/trade_listing_screen.h"
#include "trades/book/trade_record.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "widget_kit/role_gates.h"
#include "widget_kit/trades_tab.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <utility>

namespace trades {

namespace open_trades_card_parts {

// The table name that goes with the record id into the view state of the record details.
constexpr char kRecordTable[] = "strategy_trades";
// Size of both the icon label and the pixmap drawn into it in restyle(); the two must agree.
constexpr int kNoticeIconSize = 14;
constexpr int kNoticeGap = 6;

// Keyboard focus goes back to where it was when a trade screen or the editor opened.
void restoreFocus(const QPointer<QWidget> &opener)
{
    // The opener may have been deleted or hidden while the dialog was up; the QPointer covers the
    // first case, the visibility check the second.
    if (opener && opener->isVisible())
        opener->setFocus(Qt::OtherFocusReason);
}

} // namespace open_trades_card_parts

// The limit itself counts as wide: 700 gives a dialog, 699 the whole window.
bool isWideTradeWindow(int windowWidth) { return windowWidth >= kTradeDialogWideWindow; }

// In a 1000 by 800 window the width is min(620, 920) = 620 and the height min(720, 752) = 720,
// placed at (190, 40). In a low window the inset wins over the share: at height 400 it is min(360,
// 352) = 352. The outer max keeps a tiny window from giving a negative size.
QRect tradeScreenDialogRect(QSize window)
{
    const int width = std::max(0, std::min(kTradeDialogMaxWidth, window.width() - 2 * kTradeDialogInsetX));
    const int height = std::max(0, std::min(int(window.height() * kTradeDialogHeightShare), window.height() - 2 * kTradeDialogInsetY));
    return {(window.width() - width) / 2, (window.height() - height) / 2, width, height};
}

// The future is taken before the focus moves to the screen, so a caller that wants to give the
// focus back must note the focused widget before calling this. Without a context there is no
// window to measure and the narrow placement is used.
ui::Future<ui::RouteResult> showTradeScreenDialog(QWidget *context, QWidget *screen, const QString &objectName)
{
    QWidget *window = context ? context->window() : nullptr;
    // Decided once: a window resized while the screen is shown keeps the form it opened in.
    const bool wide = window && isWideTradeWindow(window->width());
    ui::DialogOptions options;
    options.objectName = objectName;
    // The narrow form: the screen covers the whole window from its top left corner.
    std::function<QRect(QSize)> placement = [](QSize size) { return QRect(QPoint(0, 0), size); };
    if (wide)
        placement = &tradeScreenDialogRect;
    ui::Future<ui::RouteResult> closed = ui::showPlacedPanel(context, screen, std::move(placement), options);
    screen->setFocus();
    return closed;
}

// Only builds the widgets and wires the signals; the texts stay empty until retranslate() and the
// icons until restyle(). The TradesTab is held by reference and must outlive the card, while the
// TradeBookState is a child and goes with it.
OpenTradesCard::OpenTradesCard(widget_kit::TradesTab &tab, TradeBookServices services, const widget_kit::WidgetKinds *kinds,
                               QWidget *parent)
    : ui::Screen(parent), m_tab(tab), m_services(std::move(services)), m_state(new TradeBookState(m_services, this)),
      m_kinds(kinds)
{
    using namespace open_trades_card_parts;
    setObjectName(QString::fromLatin1(kSection));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingXs);
    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle, QString()), QString::fromLatin1(kTitle));
    // With an ignored width the title never forces the header wider; fitHeader() decides how much
    // of it is shown.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_guide = new settings::WidgetGuideButton(QString::fromLatin1(kGuideId), QString());
    header->addWidget(m_guide);
    m_listing = ui::keyed(ui::textButton(), QString::fromLatin1(kTradeListing));
    connect(m_listing, &QPushButton::clicked, this, [this] {
        ui::startDetached(this, openTradeListing(), "Unable to open the trade listing: ");
    });
    header->addWidget(m_listing);
    m_place = ui::keyed(ui::textButton(), QString::fromLatin1(kPlaceTrade));
    connect(m_place, &QPushButton::clicked, this, [this] {
        ui::startDetached(this, openNewTradeForm(), "Unable to open the new trade form: ");
    });
    header->addWidget(m_place);
    m_refresh = ui::keyed(ui::textButton(), QString::fromLatin1(kRefresh));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_tab.reloadOpenTrades(); });
    header->addWidget(m_refresh);
    // Takes the place of the refresh button while a load runs; refresh() shows one or the other.
    m_refreshing = ui::keyed(new ui::BusyRing(kOpenTradesRingSize), QString::fromLatin1(kRefreshing));
    header->addWidget(m_refreshing);
    column->addLayout(header);

    column->addSpacing(ui::kSpacingXxs);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->setSpacing(kNoticeGap);
    m_noticeIcon = new QLabel;
    m_noticeIcon->setFixedSize(kNoticeIconSize, kNoticeIconSize);
    noticeRow->addWidget(m_noticeIcon, 0, Qt::AlignTop);
    m_notice = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kNotice));
    m_notice->setWordWrap(true);
    noticeRow->addWidget(m_notice, 1);
    column->addLayout(noticeRow);
    column->addSpacing(ui::kSpacingS);

    m_loading = ui::keyed(new QWidget, QString::fromLatin1(kLoading));
    auto *loadingBox = new QVBoxLayout(m_loading);
    loadingBox->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    loadingBox->addWidget(new ui::BusyRing, 0, Qt::AlignCenter);
    column->addWidget(m_loading);

    m_empty = ui::keyed(new ui::Card, QString::fromLatin1(kEmpty));
    m_emptyText = ui::label(ui::TextRole::Body, QString());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_empty->body()->addWidget(m_emptyText);
    column->addWidget(m_empty);

    m_tableCard = ui::keyed(new ui::Card, QString::fromLatin1(kTableCard));
    m_tableCard->body()->setContentsMargins(0, 0, 0, 0);
    m_table = new OpenTradesTable;
    m_tableCard->body()->addWidget(m_table);
    // The box's height, not the free room below it.
    m_tableCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_tableCard);
    column->addStretch();

    // The table does not sort. The request goes to the TradesTab, and the new order comes back
    // through its change signal and refresh().
    connect(m_table, &OpenTradesTable::sortRequested, this, [this](const QString &key) { m_tab.sortOpenTradesBy(key); });
    connect(m_table, &OpenTradesTable::symbolActivated, this, [this](int row) {
        const widget_kit::OpenTradeRow *trade = rowAt(row);
        if (!trade)
            return;
        // After the click: the dashboard shows the page in place of its body, which takes this tab
        // (and the table still handling the click) with it.
        QPointer<OpenTradesCard> self(this);
        // The row is copied now because rowAt() points into a list that refresh() may replace
        // before the queued call runs. The call belongs to qApp, so it still runs after the card
        // is destroyed; the check on self covers that.
        QMetaObject::invokeMethod(qApp, [self, row = *trade] {
            if (self)
                self->showRecordDetailsForTrade(row);
        }, Qt::QueuedConnection);
    });
    // The coroutine receives its own copy of the row, since a reload during its lookup may replace
    // the list the pointer leads into.
    connect(m_table, &OpenTradesTable::editRequested, this, [this](int row) {
        if (const widget_kit::OpenTradeRow *trade = rowAt(row))
            ui::startDetached(this, openTradeOfRow(*trade), "Unable to open the trade: ");
    });
    connect(&m_tab.changes(), &ui::Notifier::changed, this, [this] { refresh(); });
    // The session decides whether the manager actions show, so its changes refresh the card too.
    // Without a session canManage() stays false.
    if (m_services.session)
        connect(m_services.session, &ui::Notifier::changed, this, [this] { refresh(); });
    // retranslate() and restyle() use the child widgets without null checks, so this has to stay
    // after all of them are created.
    applyTextsAndStyle();
}

OpenTradesCard::~OpenTradesCard()
{
    // The QPointer is null when the window was destroyed first, and then there is nothing to
    // remove.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

// Controls the listing and place buttons as well as the editable titles in the table.
bool OpenTradesCard::canManage() const { return m_services.session && widget_kit::canManageTrades(*m_services.session); }

// Null when the row no longer exists, for instance after a reload that made the table shorter;
// callers must check it.
const widget_kit::OpenTradeRow *OpenTradesCard::rowAt(int row) const { return m_table->tradesModel()->rowValue(row); }

// The row count comes from the TradesTab, the bounds from the size of the whole window rather than
// of the card.
int OpenTradesCard::boxHeight() const
{
    const QWidget *w = window();
    return openTradesBoxHeight(int(m_tab.openTrades().size()), w ? w->size() : size());
}

void OpenTradesCard::placeBox() { m_table->setFixedHeight(boxHeight()); }

void OpenTradesCard::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    // The box follows the window's size.
    QWidget *w = window();
    // The card can be shown again inside another window, so the filter moves with it and the old
    // window stops reporting here. When the card is itself the window, no filter is installed.
    if (w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        if (w && w != this)
            w->installEventFilter(this);
    }
    // The window may have been resized while the card was hidden, or be another one than before,
    // so the height is worked out again.
    placeBox();
}

bool OpenTradesCard::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes the resize; the event goes on to the window as usual.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        placeBox();
    return ui::Screen::eventFilter(watched, event);
}

void OpenTradesCard::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The full title is kept apart from the label, whose text fitHeader() may shorten.
    m_titleText = l.sectionOpenTrades();
    if (auto *guide = qobject_cast<settings::WidgetGuideButton *>(m_guide))
        guide->setTitle(l.sectionOpenTrades());
    for (auto [button, text] : {std::pair{m_listing, l.tradeListingTitle()}, std::pair{m_place, l.tradeFormPlaceTrade()},
                                std::pair{m_refresh, l.tradeListingRefresh()}}) {
        // The property keeps the words for fitHeader(), which empties the button text when space
        // is short and must be able to bring it back. Tooltip and accessible name keep naming the
        // button while only its icon shows.
        button->setProperty("fullText", text);
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setText(text);
    }
    m_notice->setText(l.openTradesNotice());
    m_emptyText->setText(l.openTradesNone());
    // Forced, because the cell texts and column labels depend on the language although the rows
    // are the same.
    refresh(true);
    fitHeader();
}

void OpenTradesCard::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    fitHeader();
}

// Measures the header as if the buttons had no words, then checks whether the words fit as well.
// Say the title needs 120, the other items 150 and the words 200: a width of 500 holds all 470. At
// 400 the words go and the title has 250 to itself; at 250 only 100 is left and the title is
// elided.
void OpenTradesCard::fitHeader()
{
    // Styling or resizing can come before the first translation, when there is no title to fit
    // yet.
    if (!m_title || m_titleText.isEmpty())
        return;
    // The style's font must be in place before the text is measured.
    m_title->ensurePolished();
    const int titleWidth = m_title->fontMetrics().horizontalAdvance(m_titleText) + 1;
    const QList<QPushButton *> buttons{m_listing, m_place, m_refresh};
    // The header's other items as they are without the buttons' words, then with them.
    int others = m_guide->sizeHint().width() + ui::kSpacingXs;
    if (!m_refreshing->isHidden())
        others += m_refreshing->sizeHint().width() + ui::kSpacingXs;
    int words = 0;
    for (QPushButton *b : buttons) {
        if (b->isHidden())
            continue;
        const QString text = b->property("fullText").toString();
        const QSize hint = b->sizeHint();
        // The size hint includes the words only while they are shown, so they are taken off only
        // then. This makes the result the same whichever state the button is in; otherwise the
        // header could switch back and forth between the two forms.
        const int textWidth = b->text().isEmpty() ? 0 : b->fontMetrics().horizontalAdvance(text) + ui::kSpacingXs;
        others += hint.width() - textWidth + ui::kSpacingXs;
        words += b->fontMetrics().horizontalAdvance(text) + ui::kSpacingXs;
    }
    const bool withWords = titleWidth + others + words <= width();
    for (QPushButton *b : buttons) {
        const QString text = withWords ? b->property("fullText").toString() : QString();
        // Setting a text asks for a new layout, which can lead back here through resizeEvent(), so
        // an unchanged text is left alone.
        if (b->text() != text)
            b->setText(text);
    }
    const int room = std::max(0, width() - others - (withWords ? words : 0));
    const QString shown = titleWidth <= room ? m_titleText : m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, room);
    if (m_title->text() != shown)
        m_title->setText(shown);
    // The tooltip carries the full title only while the label shows a shortened one.
    m_title->setToolTip(shown == m_titleText ? QString() : m_titleText);
}

void OpenTradesCard::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_listing->setIcon(ui::materialIcon(QStringLiteral("list_alt"), c.primary, ui::kSmallIconSize));
    m_place->setIcon(ui::materialIcon(QStringLiteral("add"), c.primary, ui::kSmallIconSize));
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), c.primary, ui::kSmallIconSize));
    m_noticeIcon->setPixmap(ui::materialIcon(QStringLiteral("info_outline"), c.onSurfaceVariant, open_trades_card_parts::kNoticeIconSize)
                                .pixmap(open_trades_card_parts::kNoticeIconSize, open_trades_card_parts::kNoticeIconSize));
    // Forced, because the table's row fills depend on the theme and not on the rows alone.
    refresh(true);
}

// Runs on every change of the TradesTab or the session, so it must be cheap when nothing shown
// here differs. Visibility and box height are set each time; the table is filled again only for
// new rows, sort order or rights, or when forced by a new language or theme.
void OpenTradesCard::refresh(bool force)
{
    const bool manage = canManage();
    m_listing->setVisible(manage);
    m_place->setVisible(manage);
    const bool loading = m_tab.openTradesLoading();
    m_refresh->setVisible(!loading);
    m_refreshing->setVisible(loading);
    // After the visibility changes, because fitHeader() counts only the items that are not hidden.
    fitHeader();

    const QList<widget_kit::OpenTradeRow> &rows = m_tab.openTrades();
    // While a reload runs the rows already shown stay.
    m_loading->setVisible(loading && rows.empty());
    m_empty->setVisible(!loading && rows.empty());
    m_tableCard->setVisible(!rows.empty());
    const QString sort = m_tab.openTradesSortColumn();
    const bool ascending = m_tab.openTradesSortAscending();
    if (force || !m_shownOnce || rows != m_shownRows || sort != m_shownSort || ascending != m_shownAscending
        || manage != m_shownEditable) {
        m_shownOnce = true;
        // Must come before setRows(): the table's model keeps a pointer to this member instead of
        // a copy, so the member has to hold the new rows by then and stay put afterwards.
        m_shownRows = rows;
        m_shownSort = sort;
        m_shownAscending = ascending;
        m_shownEditable = manage;
        // The table reads the rows kept here.
        m_table->setRows(m_shownRows, sort, ascending, manage);
    }
    placeBox();
}

// The dashboard may replace its body, this tab included, inside showDetailPage: nothing after it
// touches the tab.
void OpenTradesCard::showRecordDetailsForTrade(const widget_kit::OpenTradeRow &row)
{
    if (!m_kinds)
        return;
    // The two builders below capture copies and not the card, because they can be called after the
    // card has been destroyed.
    const widget_kit::WidgetKinds *kinds = m_kinds;
    const QString recordId = row.idText;
    const QString kind = QString::fromLatin1(widget_kit::kind::kRecordDetails);
    auto viewState = [recordId](bool embedded) {
        return QVariantMap{{QStringLiteral("table"), QString::fromLatin1(open_trades_card_parts::kRecordTable)},
                           {QStringLiteral("recordId"), recordId},
                           {QStringLiteral("embedded"), embedded}};
    };
    // The first builder makes the page embedded in the dashboard, with a way back; the second
    // makes the full-screen one, without it. Both ask for the same record and differ in the
    // embedded flag.
    m_tab.showDetailPage(
        kind,
        [kinds, kind, viewState](std::function<void()> onBack, std::function<void()> onOpenFullScreen) -> QWidget * {
            widget_kit::HostedWidgetParams params;
            params.viewState = viewState(true);
            params.onBack = std::move(onBack);
            // The full-screen callback is set only when the host offers one; the value passed to
            // it is not used.
            if (onOpenFullScreen)
                params.onOpenFullScreen = [open = std::move(onOpenFullScreen)](const QVariant &) { open(); };
            widget_kit::HostedWidget *w = kinds->create(kind, params);
            return w ? w->widget() : nullptr;
        },
        [kinds, kind, viewState]() -> QWidget * {
            widget_kit::HostedWidgetParams params;
            params.fullScreen = true;
            params.viewState = viewState(false);
            widget_kit::HostedWidget *w = kinds->create(kind, params);
            return w ? w->widget() : nullptr;
        });
}

// The row is taken by value because the coroutine goes on after its caller has returned. It looks
// the trade up, opens the editor and reloads the table only if the editor reports a change.
QCoro::Task<void> OpenTradesCard::openTradeOfRow(widget_kit::OpenTradeRow row)
{
    auth::SessionState *session = m_services.session;
    api::ApiClient *client = m_services.client;
    const QString symbol = row.symbol;
    const std::optional<qint64> id = row.id;
    // A row without an id or symbol cannot be looked up, and without a token no request is made;
    // the click then does nothing.
    if (!session || !client || !session->hasToken() || symbol.isEmpty() || !id)
        co_return;
    QPointer<OpenTradesCard> self(this);
    // The row's own trade among the symbol's open trades (the table's row does not hold what the
    // editor needs).
    std::optional<StrategyTrade> trade;
    try {
        trade = co_await m_state->findOpenTrade(symbol, *id);
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        // The card may have been destroyed during the request, and the message below needs it to
        // find the messenger and the catalogue.
        if (!self)
            co_return;
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(api::localizedErrorMessage(l10n::catalogueOf(this), error), kOpenTradesMessageMs);
        co_return;
    }
    // The trade is no longer among the symbol's open trades, so the table is out of date: the user
    // is told and the rows are loaded again.
    if (!trade) {
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).openTradesGone(symbol), kOpenTradesMessageMs);
        m_tab.reloadOpenTrades();
        co_return;
    }
    // Noted before the editor opens and takes the focus.
    const QPointer<QWidget> opener(QApplication::focusWidget());
    const bool changed = co_await openTradeEditor(this, *session, *client, std::move(*trade), true);
    if (!self)
        co_return;
    open_trades_card_parts::restoreFocus(opener);
    if (changed)
        m_tab.reloadOpenTrades();
}

QCoro::Task<void> OpenTradesCard::openTradeListing()
{
    auth::SessionState *session = m_services.session;
    api::ApiClient *client = m_services.client;
    if (!session || !client)
        co_return;
    QPointer<OpenTradesCard> self(this);
    // The callback holds the session and client pointers and not the card, so the listing can open
    // an editor without depending on this tab.
    auto *screen = new TradeListingScreen(*session, *client, [session, client](QWidget *context, StrategyTrade trade) {
        return openTradeEditor(context, *session, *client, std::move(trade));
    });
    const QPointer<QWidget> opener(QApplication::focusWidget());
    co_await showTradeScreenDialog(this, screen, QString::fromLatin1(kListingRoute));
    if (!self)
        co_return;
    open_trades_card_parts::restoreFocus(opener);
    // Reloads however the listing was closed; its route result is not looked at.
    m_tab.reloadOpenTrades();
}

QCoro::Task<void> OpenTradesCard::openNewTradeForm()
{
    if (!m_services.session || !m_services.client)
        co_return;
    QPointer<OpenTradesCard> self(this);
    // The callback is handed to the form's constructor, before there is a pointer to the form.
    // Both share this holder, which is filled right after construction and turns null when the
    // form is destroyed.
    auto form = std::make_shared<QPointer<SimulatedTradeForm>>();
    // A created trade closes the form, then the table loads again; a dismissal reloads nothing.
    auto *screen = new SimulatedTradeForm(m_services, [form, self](const StrategyTrade &) {
        if (*form)
            ui::popDialog(*form);
        if (self)
            self->m_tab.reloadOpenTrades();
    });
    *form = screen;
    const QPointer<QWidget> opener(QApplication::focusWidget());
    co_await showTradeScreenDialog(this, screen, QString::fromLatin1(kNewTradeRoute));
    if (self)
        open_trades_card_parts::restoreFocus(opener);
}

} // namespace trades
