/*
 * Fetches the coin requests already made and sends new ones from a two-field form.
 * loadCoinRequests fills m_requests or m_loadError, and showRequests then picks the ring, the
 * error, the empty text or the rows. submitCoinRequest hands its steps to runConfirmedAction and
 * names loadCoinRequests as the follow-up, so a new request enters the list from the server and is
 * not added locally. follow keeps the send button, its ring and the note counter in step with
 * m_busy and the note field.
 */
#include "company/coins/coin_request_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/company_api.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

// The status is matched exactly, capitals included. autoApproved matters only with APPROVED and
// declineReason only with DECLINED.
QString coinRequestStatusText(const l10n::AppLocalizations &l, const CoinRequest &request)
{
    if (request.status == QStringLiteral("APPROVED"))
        return request.autoApproved ? l.coinRequestApprovedAutomatically() : l.coinRequestAdded();
    // An empty or unknown status counts as waiting, so it never reads as a decision. Past this
    // test the request is known to be declined.
    if (request.status != QStringLiteral("DECLINED"))
        return l.coinRequestWaiting();
    return request.declineReason.isEmpty() ? l.coinRequestNotAdded() : l.coinRequestNotAddedReason(request.declineReason);
}

// The order decides when both flags are set: alreadyRequested wins over approved. The symbol comes
// from the reply, not from the input field.
QString coinRequestReplyText(const l10n::AppLocalizations &l, const CoinRequestSent &reply)
{
    if (reply.alreadyRequested)
        return l.coinRequestAlready(reply.symbol);
    if (reply.approved)
        return l.coinRequestWasAdded(reply.symbol);
    return l.coinRequestRequested(reply.symbol);
}

RequestCoinScreen::RequestCoinScreen(CompanyCoinsServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : ui::Screen(parent), m_services(services), m_params(params)
{
    ui::PageScaffold scaffold = hostedPageScaffold(this, kScreen, kTitle, m_params.onBack, m_title);
    auto *reload = new ui::PageReload(this, [this] { start(loadCoinRequests(), "Loading the coin requests failed: "); });
    reload->addRefreshButton(scaffold.bar(), kRefresh);

    QVBoxLayout *column = nullptr;
    auto *content = plainPageContent(column);
    m_intro = addMutedIntro(column);
    m_symbol = new ui::FormField;
    ui::keyed(m_symbol->input(), QString::fromLatin1(kSymbol));
    // The hint only asks an on-screen keyboard for capitals; submitCoinRequest does the real
    // conversion.
    m_symbol->input()->setInputMethodHints(Qt::ImhPreferUppercase);
    // The host's symbol is read once, here. A later setHostParams replaces m_params but leaves the
    // field and whatever was typed in it alone.
    m_symbol->input()->setText(m_params.initialSymbol.value_or(QString()));
    column->addWidget(m_symbol);
    m_note = new ui::FormField;
    ui::keyed(m_note->input(), QString::fromLatin1(kNote));
    // The line edit cuts typed and pasted text at this length, so the counter cannot go past
    // 255/255.
    m_note->input()->setMaxLength(kCoinRequestNoteMaxLength);
    column->addWidget(m_note);
    m_noteCounter = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    column->addWidget(m_noteCounter, 0, Qt::AlignRight);
    auto *sendRow = new QHBoxLayout;
    m_send = ui::keyed(ui::filledButton(), QString::fromLatin1(kSend));
    m_sendRing = new ui::BusyRing(ui::kSmallIconSize);
    sendRow->addWidget(m_send);
    sendRow->addWidget(m_sendRing);
    sendRow->addStretch();
    column->addLayout(sendRow);
    m_heading = ui::label(ui::TextRole::SectionTitle);
    column->addWidget(m_heading);
    // This holder and m_list sit one after the other in the column; showRequests makes exactly one
    // of them visible.
    m_listState = new QWidget;
    m_listStateColumn = new QVBoxLayout(m_listState);
    m_listStateColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_listState);
    m_list = ui::keyed(new ui::VirtualList, QString::fromLatin1(kList));
    m_list->setSpacing(ui::kSpacingS);
    column->addWidget(m_list);
    column->addStretch();
    scaffold.addScrollBody(content);

    connect(m_send, &QPushButton::clicked, this, [this] { start(submitCoinRequest(), "Sending a coin request failed: "); });
    connect(m_symbol->input(), &QLineEdit::returnPressed, this, [this] { start(submitCoinRequest(), "Sending a coin request failed: "); });
    // Clearing the field in code also emits textChanged, so the counter falls back to 0/255 after
    // a request is sent without a call of its own.
    connect(m_note->input(), &QLineEdit::textChanged, this, [this] { follow(); });
    // Must stay last: retranslate, restyle and follow use the widgets made above without testing
    // for null.
    applyTextsAndStyle();
}

QString RequestCoinScreen::symbolText() const { return m_symbol->input()->text(); }

// A signal handler cannot await, so it passes its task on here, with words that name the action
// that failed.
void RequestCoinScreen::start(QCoro::Task<void> task, const char *prefix) { ui::startDetached(this, std::move(task), prefix); }

// Rows and the error label get their words when they are built, so a change of language has to
// build them again through showRequests.
void RequestCoinScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.widgetKindRequestCoin());
    m_intro->setText(l.coinRequestIntro());
    m_symbol->setLabel(l.coinRequestSymbolLabel());
    m_symbol->input()->setPlaceholderText(l.coinRequestSymbolHint());
    m_note->setLabel(l.coinRequestNoteLabel());
    m_send->setText(l.coinRequestSend());
    m_heading->setText(l.coinRequestYours());
    follow();
    showRequests();
}

// The icon is drawn in a colour of the current theme and has to be made anew when the theme
// changes.
void RequestCoinScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_send->setIcon(ui::materialIcon(QStringLiteral("send"), c.onPrimary, ui::kSmallIconSize));
    follow();
    showRequests();
}

void RequestCoinScreen::follow()
{
    m_send->setEnabled(!m_busy);
    m_sendRing->setVisible(m_busy);
    m_noteCounter->setText(QString::number(m_note->input()->text().size()) + QLatin1Char('/') + QString::number(kCoinRequestNoteMaxLength));
}

// Loading is tested before the error, and the error before the empty list. A reload after a
// failure therefore shows the ring although m_loadError is still set, and an error hides rows left
// from an earlier load.
void RequestCoinScreen::showRequests()
{
    // Without this, each call would add another ring or label below the last one.
    ui::takeAllWidgets(m_listStateColumn);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool rows = !m_loading && !m_loadError && !m_requests.isEmpty();
    m_listState->setVisible(!rows);
    m_list->setVisible(rows);
    // The builder looks the request up by index when it runs, so it checks the row against the
    // current m_requests, which a reload may have shortened.
    m_list->setRows(rows ? int(m_requests.size()) : 0, [this](int row, QWidget *parent) -> QWidget * {
        return row < m_requests.size() ? requestRow(m_requests[row], parent) : nullptr;
    });
    if (m_loading) {
        m_listStateColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    } else if (m_loadError) {
        QString text;
        // An exception_ptr can be read only by throwing it again. Keeping the exception instead of
        // its text lets the message follow the current language.
        try {
            std::rethrow_exception(m_loadError);
        } catch (const std::exception &e) {
            text = api::localizedErrorMessage(l, e);
        }
        QLabel *error = ui::keyed(ui::label(ui::TextRole::Body, text, ui::Tone::Error), QString::fromLatin1(kError));
        error->setWordWrap(true);
        m_listStateColumn->addWidget(error);
    } else if (m_requests.isEmpty()) {
        m_listStateColumn->addWidget(ui::keyed(ui::label(ui::TextRole::Body, l.coinRequestNone(), ui::Tone::Muted), QString::fromLatin1(kNone)));
    }
}

QWidget *RequestCoinScreen::requestRow(const CoinRequest &request, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *row = new QWidget(parent);
    // The id makes the name distinct per request: id 42 gives coin_request_42.
    row->setObjectName(QString::fromLatin1(kRowPrefix) + request.id);
    auto *texts = new QVBoxLayout(row);
    texts->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
    texts->setSpacing(ui::kSpacingXxs);
    texts->addWidget(ui::label(ui::TextRole::BodyStrong, request.symbol));
    const QString when = formatServerDateInZone(request.createdAt, m_services.session.timezone(), l.localeTag());
    texts->addWidget(ui::keyed(ui::label(ui::TextRole::BodySmall, coinRequestStatusText(l, request) + QStringLiteral(" · ") + when,
                                         ui::Tone::Muted),
                               QString::fromLatin1(kRowSubtitle)));
    return row;
}

// Without a token nothing changes and the page keeps its present state; the initial state is the
// ring.
QCoro::Task<void> RequestCoinScreen::loadCoinRequests()
{
    if (!m_services.session.hasToken())
        co_return;
    // Taken before the wait and tested after it on both paths, so a reply that comes too late
    // writes no state.
    const ui::Generation::Ticket ticket = m_mount.ticket();
    m_loading = true;
    follow();
    showRequests();
    CompanyApi api(m_services.client);
    try {
        const QList<json::Object> rows = co_await api.fetchCoinRequests();
        if (!ticket)
            co_return;
        // Rows are replaced only on success; a failed load leaves the old ones in m_requests,
        // hidden behind the error.
        m_requests = readCoinRequests(rows);
        m_loadError = nullptr;
    } catch (...) {
        if (!ticket)
            co_return;
        m_loadError = std::current_exception();
    }
    m_loading = false;
    follow();
    showRequests();
}

QCoro::Task<void> RequestCoinScreen::submitCoinRequest()
{
    // Fixed before any wait, so later typing cannot change what is sent: " btc " becomes BTC, and
    // blanks alone become empty and fail the check below.
    const QString symbol = m_symbol->input()->text().trimmed().toUpper();
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.useFlag(m_busy, [this] { follow(); });
    ConfirmedAction action;
    action.check = [symbol] { return !symbol.isEmpty(); };
    // The note is read when the call runs, exactly as typed; unlike the symbol it is neither
    // trimmed nor required.
    action.call = [this, symbol](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).createCoinRequest(symbol, m_note->input()->text());
    };
    // The fields are cleared only here, where a reply has arrived, so a failed request keeps what
    // was typed.
    action.apply = [this](json::Object reply) {
        const QString text = coinRequestReplyText(l10n::catalogueOf(this), readCoinRequestReply(reply));
        m_symbol->input()->clear();
        m_note->input()->clear();
        return text;
    };
    action.then = [this] { return loadCoinRequests(); };
    co_await runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
