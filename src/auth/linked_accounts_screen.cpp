/*
 * Shows one row per sign-in provider and lets the user connect or disconnect it. The page is drawn
 * from a few members: the last identities reply, the load-failed flag and the provider that is
 * busy. Each action changes those members and then calls rebuild(), which takes the whole column
 * down and builds it again. Linking and disconnecting both receive a fresh identities reply, so no
 * second load is needed after them. One provider can be busy at a time, and the work runs in
 * coroutines that may outlast the page.
 */
#include "auth/linked_accounts_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/linked_identities.h"
#include "auth/provider_sign_in_buttons.h"
#include "auth/provider_sign_in_client.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace auth {
namespace {

constexpr int kLinkedAccountsMessageMs = 4000;

// The pointer leads into `identities` and is good only while that object lives unchanged. A
// missing key and a value that is not an array both give null, which the callers treat as an empty
// list.
const json::Array *linkedAccountsList(const json::Object &identities, const char *key)
{
    const json::Value *value = json::find(identities, QString::fromLatin1(key));
    return value && value->is_array() ? &value->as_array() : nullptr;
}

// An entry that is no object, or that has no provider text, gives an empty string.
QString linkedAccountsProviderOf(const json::Value &identity)
{
    if (!identity.is_object())
        return QString();
    return json::textOf(json::find(identity.as_object(), QStringLiteral("provider"))).value_or(QString());
}

// The first linked identity of `provider`, or null.
const json::Object *linkedAccountsIdentity(const json::Object &identities, const QString &provider)
{
    if (const json::Array *list = linkedAccountsList(identities, "identities"))
        for (const json::Value &item : *list)
            if (item.is_object() && linkedAccountsProviderOf(item) == provider)
                return &item.as_object();
    return nullptr;
}

// The identity's id when it is a whole number (written as a decimal integer in the request).
std::optional<qint64> linkedAccountsIdentityId(const json::Object &identity)
{
    const json::Value *id = json::find(identity, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    if (id->is_int64())
        return id->get_int64();
    // An unsigned id above the signed maximum is refused, as the cast could not keep its value.
    if (id->is_uint64() && id->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(id->get_uint64());
    // 42.0 gives 42, while 42.5 fails the trunc test and NaN or infinity fails isfinite. The
    // 9.0e18 limit lies below 2^63, about 9.22e18, so the cast stays in range.
    if (id->is_double()) {
        const double d = id->get_double();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

} // namespace

// The strings are taken by value so that the coroutine owns them across its suspension; the client
// is a reference and must outlive the call. The token is a parameter so that the caller decides
// which one completes the link.
QCoro::Task<json::Object> completeIdentityLink(api::ApiClient &client, QString token, QString handoffCode,
                                               QString codeVerifier)
{
    json::Object body;
    body["handoff_code"] = json::str(handoffCode);
    body["code_verifier"] = json::str(codeVerifier);
    co_return co_await postJsonWithToken(client, QStringLiteral("/users/me/identities/complete"), std::move(body), {},
                                         token);
}

QCoro::Task<json::Object> deleteLinkedIdentity(api::ApiClient &client, qint64 id)
{
    api::Call call;
    call.method = "DELETE";
    call.path = QStringLiteral("/users/me/identities/") + api::segment(id);
    co_return co_await client.fetchObject(std::move(call));
}

// With "a" and "b" offered and identities for "c" and "a", the result is a, b, c: the linked "a"
// is already there and only "c" is appended. Linked entries that are not objects are skipped.
QStringList linkedAccountProviders(const json::Object &identities)
{
    QStringList providers;
    if (const json::Array *offered = linkedAccountsList(identities, "available_providers"))
        for (const json::Value &item : *offered)
            providers << json::textOf(&item).value_or(QString());
    if (const json::Array *linked = linkedAccountsList(identities, "identities"))
        for (const json::Value &item : *linked) {
            const QString provider = linkedAccountsProviderOf(item);
            if (item.is_object() && !providers.contains(provider))
                providers << provider;
        }
    return providers;
}

LinkedAccountsScreen::LinkedAccountsScreen(SessionState &session, api::ApiClient &client, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    auto *centre = new QWidget;
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_content->setMaximumWidth(ui::kMaxContentWidth);
    // Click focus keeps the page out of the Tab order, while rebuild() can still park the focus on
    // it.
    m_content->setFocusPolicy(Qt::ClickFocus);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    m_column->setSpacing(ui::kSpacingM);
    centreRow->addWidget(m_content, 1);
    scaffold.addScrollBody(centre);
    // The administrator flag decides what the page shows.
    connect(&m_session, &SessionState::profileChanged, this, &LinkedAccountsScreen::rebuild);
    // From here retranslate() and rebuild() may run, and they use m_title, m_content and m_column
    // unchecked, so these are set above.
    applyTextsAndStyle();
    // The request waits for the first show; building the page alone sends nothing.
    ui::onFirstShow(this, [this] {
        ui::startDetached(this, loadLinkedIdentities(), "Unable to load the linked accounts: ");
    });
}

// Without a token it returns with no request and no rebuild. A failed load leaves an earlier reply
// in place, so rebuild() then shows the unavailable note above the old rows.
QCoro::Task<void> LinkedAccountsScreen::loadLinkedIdentities()
{
    if (!m_session.hasToken())
        co_return;
    // The page can be destroyed while the request is pending. The guard is tested after the wait,
    // on the success path and in the handler, before any member is touched.
    QPointer<LinkedAccountsScreen> self(this);
    try {
        json::Object reply = co_await fetchLinkedIdentities(m_client);
        if (!self)
            co_return;
        m_identities = std::move(reply);
        m_loadFailed = false;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "Unable to load the linked accounts:" << e.what();
        m_loadFailed = true;
    }
    rebuild();
}

// Runs in two steps: the provider sign-in in "link" mode yields a handoff code and a verifier, and
// completeIdentityLink() exchanges them for the new identities reply. A call made while any
// provider is busy is dropped.
QCoro::Task<void> LinkedAccountsScreen::linkProvider(QString provider)
{
    if (!m_session.hasToken() || m_busyProvider)
        co_return;
    // Copied once, so both steps use the same token even if the session's token changes while the
    // user is in the browser.
    const QString token = m_session.token();
    const QString label = providerDisplayName(provider);
    QPointer<LinkedAccountsScreen> self(this);
    setBusyProvider(provider);
    try {
        ProviderSignInClient providers(m_client);
        const ProviderSignInResult signIn = co_await providers.startProviderSignIn(provider, QStringLiteral("link"), token);
        json::Object reply = co_await completeIdentityLink(m_client, token, signIn.handoffCode, signIn.codeVerifier);
        if (self) {
            // Only stored here; the rows are redrawn by the setBusyProvider() call at the end.
            m_identities = std::move(reply);
            showMessage(l10n::catalogueOf(this).providerConnected(label));
        }
    } catch (const ProviderSignInError &e) {
        // This handler stands before the general one so that a cancelled sign-in can be told
        // apart: it ends without a message.
        if (self && e.code() != QLatin1String(kOidcCancelled))
            showMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    } catch (const std::exception &e) {
        if (self)
            showMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
    // Reached after success, failure and cancellation alike. Without it the row would keep its
    // ring and the other buttons would stay disabled.
    if (self)
        setBusyProvider(std::nullopt);
}

// The id was fixed when the row was built, so the request names that identity even if the list has
// been replaced since. A failure leaves the stored identities as they were.
QCoro::Task<void> LinkedAccountsScreen::disconnectProvider(QString provider, qint64 id)
{
    if (!m_session.hasToken() || m_busyProvider)
        co_return;
    const QString label = providerDisplayName(provider);
    QPointer<LinkedAccountsScreen> self(this);
    const bool yes = co_await confirmDisconnect(label);
    if (!self || !yes)
        co_return;
    // Another row may have started while the question was open.
    if (m_busyProvider)
        co_return;
    // Set only after the user has agreed, so a declined question leaves no row marked as busy.
    setBusyProvider(provider);
    try {
        json::Object reply = co_await deleteLinkedIdentity(m_client, id);
        if (self) {
            m_identities = std::move(reply);
            showMessage(l10n::catalogueOf(this).providerDisconnected(label));
        }
    } catch (const std::exception &e) {
        if (self)
            showMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
    if (self)
        setBusyProvider(std::nullopt);
}

// Both buttons close the dialog with a bool, and the awaited result carries it back. A dialog
// closed without a result counts as a no.
QCoro::Task<bool> LinkedAccountsScreen::confirmDisconnect(QString label)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    content->setMinimumWidth(ui::kFormWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *title = ui::label(ui::TextRole::Title, l.disconnectProvider(label));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(ui::kSpacingL);
    QLabel *text = ui::label(ui::TextRole::Body, l.disconnectProviderQuestion(label));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kDisconnectCancel));
    QPushButton *confirm = ui::keyed(ui::textButton(l.disconnectProvider(label)), QString::fromLatin1(kDisconnectConfirm));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    // With `content` as context the connections end together with the dialog's widgets.
    connect(cancel, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(false)); });
    connect(confirm, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(true)); });
    ui::DialogOptions options;
    options.title = l.disconnectProvider(label);
    options.objectName = QString::fromLatin1(kDisconnectDialog);
    // The future is kept and awaited further down because co_await suspends here: the focus has to
    // be set between showing the dialog and waiting for it.
    ui::Future<ui::RouteResult> shown = ui::showDialog(this, content, options);
    cancel->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult result = co_await shown;
    co_return result && result->toBool();
}

// The busy provider changes every row, not just its own, since the other buttons are enabled only
// when none is busy. Changing the member without the rebuild would leave them out of step.
void LinkedAccountsScreen::setBusyProvider(std::optional<QString> provider)
{
    m_busyProvider = std::move(provider);
    rebuild();
}

void LinkedAccountsScreen::showMessage(const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, kLinkedAccountsMessageMs);
}

// Builds the whole column from the current members and restores the focus. For example, a click in
// row "a" makes it busy: the first rebuild notes that row, finds no button in it and gives the
// focus to m_content. The rebuild after the work sees m_content focused, keeps the noted row and
// focuses its new button.
void LinkedAccountsScreen::rebuild()
{
    // The focused row keeps the focus across rebuilds; while its button is disabled the page
    // holds it.
    QWidget *focused = QApplication::focusWidget();
    // With the focus outside the page the noted row is cleared, so a rebuild does not pull the
    // focus away from another widget.
    if (focused != m_content) {
        m_focusRow.clear();
        // Climbs from the focused button to the row whose name has the prefix; the walk ends at
        // m_content, which is not its own ancestor.
        for (QWidget *w = focused; w && m_content->isAncestorOf(w); w = w->parentWidget())
            if (w->objectName().startsWith(QLatin1String(kRowPrefix)))
                m_focusRow = w->objectName();
    }
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // linkProvider() gets here while a row button's click is still being delivered, so
            // deleting that button at once would destroy the sender in mid-signal. Hiding it keeps
            // the old row off the screen until the deferred deletion.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const auto addText = [this](const QString &text, const char *key, ui::Tone tone = ui::Tone::Normal) {
        QLabel *label = ui::keyed(ui::label(ui::TextRole::Body, text, tone), QString::fromLatin1(key));
        label->setWordWrap(true);
        m_column->addWidget(label);
    };
    // Administrators get the note alone. The early return also passes by the shared stretch and
    // the focus step at the end, hence the stretch here.
    if (m_session.isAdmin()) {
        addText(l.oidcAdminPasswordOnly(), kAdminOnly);
        m_column->addStretch();
        return;
    }
    addText(l.linkedAccountsIntro(), kIntro, ui::Tone::Muted);
    // The ring stands only for the time before the first outcome; a reply or a failure ends it.
    if (!m_identities && !m_loadFailed)
        m_column->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignHCenter);
    if (m_loadFailed)
        addText(l.unavailable(), kUnavailable);
    QPushButton *refocus = nullptr;
    if (m_identities) {
        for (const QString &provider : linkedAccountProviders(*m_identities)) {
            const QString label = providerDisplayName(provider);
            // Points into m_identities, which does not change during this loop. The click handlers
            // below copy what they need instead, because the reply may be replaced before a click.
            const json::Object *identity = linkedAccountsIdentity(*m_identities, provider);
            const QString rowKey = QString::fromLatin1(kRowPrefix) + provider;
            auto *row = ui::keyed(new QWidget, rowKey);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
            line->setSpacing(ui::kSpacingL);
            auto *icon = new QLabel;
            icon->setPixmap(providerBrandMark(provider, ui::kIconSize).pixmap(ui::kIconSize));
            line->addWidget(icon, 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(ui::kSpacingXxs);
            texts->addWidget(ui::keyed(ui::label(ui::TextRole::BodyStrong, label), QString::fromLatin1(kRowLabel)));
            const QString status =
                identity ? l.connectedAs(json::textOf(json::find(*identity, QStringLiteral("email"))).value_or(QString()))
                         : l.notConnected();
            texts->addWidget(ui::keyed(ui::label(ui::TextRole::BodySmall, status, ui::Tone::Muted),
                                       QString::fromLatin1(kRowStatus)));
            line->addLayout(texts, 1);
            // The busy row has a ring in place of its button, while the other rows keep theirs,
            // disabled.
            if (m_busyProvider == provider) {
                line->addWidget(ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kRowBusy)), 0,
                                Qt::AlignVCenter);
            } else {
                const std::optional<qint64> id = identity ? linkedAccountsIdentityId(*identity) : std::nullopt;
                // A linked identity without a whole-number id cannot be named in a request.
                if (!identity || id) {
                    QPushButton *button = ui::keyed(
                        ui::textButton(identity ? l.disconnectProvider(label) : l.connectProvider(label)),
                        QString::fromLatin1(kRowButton));
                    button->setEnabled(!m_busyProvider);
                    // The dereference of `id` holds because a linked identity gets this far only
                    // with an id.
                    if (identity)
                        connect(button, &QPushButton::clicked, this, [this, provider, value = *id] {
                            ui::startDetached(this, disconnectProvider(provider, value), "Disconnecting an account failed: ");
                        });
                    else
                        connect(button, &QPushButton::clicked, this, [this, provider] {
                            ui::startDetached(this, linkProvider(provider), "Linking an account failed: ");
                        });
                    line->addWidget(button, 0, Qt::AlignVCenter);
                    if (rowKey == m_focusRow && button->isEnabled())
                        refocus = button;
                }
            }
            m_column->addWidget(row);
        }
        if (!identitiesHavePassword(*m_identities))
            addText(l.noPasswordYet(), kNoPassword, ui::Tone::Muted);
    }
    m_column->addStretch();
    // Done last, when all rows exist. If the noted row is gone or has no enabled button, the page
    // takes the focus; if no row was noted, the focus is left alone.
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
    else if (!m_focusRow.isEmpty())
        m_content->setFocus(Qt::OtherFocusReason);
}

void LinkedAccountsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.linkedAccounts());
    rebuild();
}

// Spacings and provider pixmaps are set only while the rows are built, so a style change needs the
// full rebuild.
void LinkedAccountsScreen::restyle()
{
    rebuild();
}

} // namespace auth
