/*
 * Lists the trades, filtered by symbol and status, and opens the one that is tapped. The rows live
 * in TradeBookState, not here: reload() starts a load with the current filters, and the state's
 * changed signal runs rebuild(), which sets the row count and picks the page to show. Opening a
 * row waits for the OpenTrade callback and reloads when it reports a change.
 */
#include "trades/book/trade_listing_screen.h"

#include "api/error_texts.h"
#include "l10n/catalogue.h"
#include "trades/book/trade_book_state.h"
#include "trades/book/trade_list_row.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/form_field.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bar_button.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace trades {

TradeListingScreen::TradeListingScreen(auth::SessionState &session, api::ApiClient &client, OpenTrade openTrade,
                                       QWidget *parent)
    : ui::Screen(parent), m_state(new TradeBookState({&session, &client, {}, {}}, this)), m_openTrade(std::move(openTrade))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = ui::barButton(kRefresh);
    scaffold.bar()->addAction(m_refresh);

    auto *filters = new QWidget;
    auto *filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingS);
    filterColumn->setSpacing(ui::kSpacingS);
    m_symbol = ui::keyed(new QLineEdit, QString::fromLatin1(kSymbol));
    ui::setLeadingIcon(m_symbol, QStringLiteral("search"));
    filterColumn->addWidget(m_symbol);
    m_statusLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    filterColumn->addWidget(m_statusLabel);
    m_statusBox = ui::keyed(new QComboBox, QString::fromLatin1(kStatus));
    m_statusBox->setFixedWidth(kTradeStatusFieldWidth);
    // The item data is the fixed value given to loadListing(), whatever the language. The visible
    // texts start empty and are filled by index in retranslate(), so the order here must stay all,
    // open, closed.
    for (const char *value : {"all", "open", "closed"})
        m_statusBox->addItem(QString(), QString::fromLatin1(value));
    filterColumn->addWidget(m_statusBox, 0, Qt::AlignLeft);
    scaffold.column()->addWidget(filters);
    scaffold.column()->addWidget(ui::horizontalDivider());

    // The pages are added in a fixed order that rebuild() relies on: 0 is the busy ring, 1 the
    // list, 2 the empty text.
    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingHolder);
    loadingColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);
    m_rows = new ui::VirtualList;
    m_rows->setDividers(true);
    m_body->addWidget(ui::keyed(ui::plainScrollArea(m_rows), QString::fromLatin1(kList)));
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(0, ui::kSpacingXxl + ui::kSpacingL, 0, ui::kSpacingXxl + ui::kSpacingL);
    m_body->addWidget(ui::plainScrollArea(m_empty));
    scaffold.addBody(m_body);

    connect(m_refresh, &QToolButton::clicked, this, &TradeListingScreen::reload);
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    // Lets the refresh key work wherever the focus is inside the window.
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, &TradeListingScreen::reload);
    // Typing alone loads nothing. The text is read when a load starts, so the refresh button and a
    // status change also pick up a symbol that was not confirmed with Return.
    connect(m_symbol, &QLineEdit::returnPressed, this, &TradeListingScreen::reload);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so
    // setStatusFilter() can move the box without being called again.
    connect(m_statusBox, &QComboBox::activated, this,
            [this](int index) { setStatusFilter(m_statusBox->itemData(index).toString()); });
    connect(m_state, &TradeBookState::changed, this, &TradeListingScreen::rebuild);
    // The first load waits until the screen is shown; the rebuild() call below picks the page
    // until then.
    ui::onFirstShow(this, [this] { reload(); });
    applyTextsAndStyle();
    rebuild();
}

bool TradeListingScreen::isLoading() const { return m_state->listingLoading(); }

const StrategyTradeRows &TradeListingScreen::trades() const { return m_state->listedTrades(); }

// Can also be called from code, so it brings the box in line with the filter. A status the box
// does not hold gives index -1: the box stays as it is, but the filter is still used. It reloads
// even when the status has not changed.
void TradeListingScreen::setStatusFilter(const QString &status)
{
    m_status = status;
    const int index = m_statusBox->findData(status);
    if (index >= 0 && m_statusBox->currentIndex() != index)
        m_statusBox->setCurrentIndex(index);
    reload();
}

void TradeListingScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.tradeListingTitle());
    m_refresh->setToolTip(l.tradeListingRefresh());
    m_refresh->setAccessibleName(l.tradeListingRefresh());
    m_symbol->setPlaceholderText(l.tradeListingSymbol());
    m_statusLabel->setText(l.tradeListingStatus());
    m_statusBox->setAccessibleName(l.tradeListingStatus());
    // These indexes follow the order in which the constructor added the items.
    m_statusBox->setItemText(0, l.tradeListingAll());
    m_statusBox->setItemText(1, l.tradeStatusOpen());
    m_statusBox->setItemText(2, l.tradeStatusClosed());
    m_empty->setText(l.tradeListingNoTrades());
}

void TradeListingScreen::restyle()
{
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().onSurface));
}

void TradeListingScreen::reload()
{
    ui::startDetached(this, loadTradeListing(), "Unable to load the trades: ");
}

// Not a coroutine itself: it reads both filters at the moment of the call and passes on the
// state's task. The error handler captures this screen and does nothing when no messenger is
// found.
QCoro::Task<void> TradeListingScreen::loadTradeListing()
{
    // A failed load keeps the rows on screen and says why.
    return m_state->loadListing(m_symbol->text(), m_status, [this](const std::exception &error) {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l.tradeListingLoadError() + QStringLiteral(": ") + api::localizedErrorMessage(l, error),
                                kTradeListingErrorMs);
    });
}

void TradeListingScreen::rebuild()
{
    const StrategyTradeRows &trades = m_state->listedTrades();
    // The list builds its row widgets through this function. It asks the state for the trades
    // again instead of capturing the reference above, and returns null for a row beyond the end in
    // case the list has become shorter since the count was set.
    m_rows->setRows(int(trades.size()), [this](int row, QWidget *parent) -> QWidget * {
        const StrategyTradeRows &listed = m_state->listedTrades();
        if (row >= listed.size())
            return nullptr;
        // Copied because the tap handler keeps the trade, while the state's list may be replaced
        // by a later load.
        const StrategyTrade trade = listed.at(row);
        return new TradeListRow(trade, [this, trade] { ui::startDetached(this, openRow(trade), "Unable to open the trade: "); }, parent);
    });
    // Loading wins over the row count: during a load the ring shows even if there are rows.
    // Afterwards 0 trades give page 2 and 3 trades give page 1.
    m_body->setCurrentIndex(m_state->listingLoading() ? 0 : (trades.isEmpty() ? 2 : 1));
}

// Takes the trade by value, since the coroutine waits for as long as the trade is open on screen
// and the row that started it may be gone by then.
QCoro::Task<void> TradeListingScreen::openRow(StrategyTrade trade)
{
    if (!m_openTrade)
        co_return;
    // The screen can be destroyed during the wait, so self is tested before reload() touches any
    // member.
    QPointer<TradeListingScreen> self(this);
    const bool changed = co_await m_openTrade(this, std::move(trade));
    if (self && changed)
        reload();
}

} // namespace trades
