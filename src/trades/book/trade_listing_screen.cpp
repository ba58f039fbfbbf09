#include "trades/book/trade_listing_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "trades/book/trade_list_row.h"
#include "trades/book/trade_record.h"
#include "trades/book/trades_api.h"
#include "ui/async.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/form_field.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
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

namespace {

} // namespace

TradeListingScreen::TradeListingScreen(auth::SessionState &session, api::ApiClient &client, OpenTrade openTrade,
                                       QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client), m_openTrade(std::move(openTrade))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = ui::keyed(new QToolButton, QString::fromLatin1(kRefresh));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    m_refresh->setFocusPolicy(Qt::StrongFocus);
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
    for (const char *value : {"all", "open", "closed"})
        m_statusBox->addItem(QString(), QString::fromLatin1(value));
    filterColumn->addWidget(m_statusBox, 0, Qt::AlignLeft);
    scaffold.column()->addWidget(filters);
    scaffold.column()->addWidget(ui::horizontalDivider());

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
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, &TradeListingScreen::reload);
    connect(m_symbol, &QLineEdit::returnPressed, this, &TradeListingScreen::reload);
    connect(m_statusBox, &QComboBox::activated, this,
            [this](int index) { setStatusFilter(m_statusBox->itemData(index).toString()); });
    applyTextsAndStyle();
    rebuild();
}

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
    m_statusBox->setItemText(0, l.tradeListingAll());
    m_statusBox->setItemText(1, l.tradeStatusOpen());
    m_statusBox->setItemText(2, l.tradeStatusClosed());
    m_empty->setText(l.tradeListingNoTrades());
}

void TradeListingScreen::restyle()
{
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().onSurface));
}

void TradeListingScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    reload();
}

void TradeListingScreen::reload()
{
    ui::startDetached(this, loadTradeListing(), "Unable to load the trades: ");
}

QCoro::Task<void> TradeListingScreen::loadTradeListing()
{
    if (m_client.bearerToken().isEmpty()) {
        m_loading = false;
        rebuild();
        co_return;
    }
    // The latest load decides the rows; an older reply, or one after the screen is gone, is dropped.
    const ui::Generation::Ticket ticket = m_loads.next();
    m_loading = true;
    rebuild();
    TradeListQuery query;
    query.companyScope = tradesCompanyScope(m_session);
    query.symbol = m_symbol->text();
    query.status = m_status;
    try {
        TradesApi api(m_client);
        json::Object reply = co_await api.fetchStrategyTrades(query);
        if (!ticket.isCurrent())
            co_return;
        // The trades are moved out of the reply, not copied (thousands of them cost milliseconds each copy).
        m_trades.clear();
        if (json::Value *list = reply.if_contains("trades"); list && list->is_array()) {
            m_trades.reserve(qsizetype(list->as_array().size()));
            for (json::Value &item : list->as_array()) {
                if (item.is_object())
                    m_trades.append(std::move(item.as_object()));
            }
        }
        m_loading = false;
        rebuild();
    } catch (const std::exception &error) {
        if (!ticket.isCurrent())
            co_return;
        m_loading = false;
        rebuild();
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l.tradeListingLoadError() + QStringLiteral(": ") + api::localizedErrorMessage(l, error),
                                kTradeListingErrorMs);
    }
}

void TradeListingScreen::rebuild()
{
    m_rows->setRows(int(m_trades.size()), [this](int row, QWidget *parent) -> QWidget * {
        if (row >= m_trades.size())
            return nullptr;
        const json::Object &trade = m_trades[row];
        return new TradeListRow(trade, [this, trade] { ui::startDetached(this, openRow(trade), "Unable to open the trade: "); }, parent);
    });
    m_body->setCurrentIndex(m_loading ? 0 : (m_trades.isEmpty() ? 2 : 1));
}

QCoro::Task<void> TradeListingScreen::openRow(json::Object trade)
{
    if (!m_openTrade)
        co_return;
    QPointer<TradeListingScreen> self(this);
    const bool changed = co_await m_openTrade(this, std::move(trade));
    if (self && changed)
        reload();
}

} // namespace trades
