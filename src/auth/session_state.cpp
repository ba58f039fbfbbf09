/*
 * Holds the state of the signed-in user, stores it for the next start, moves it between workspaces
 * and ends it at its expiry. A change copies the state with before(), sets members and ends in
 * publish(), which derives the signals from the difference. The API client reads the token through
 * a callback, so a request that needs it must run before the token is cleared. Restoring and
 * switching hand the expiry to one timer, whose end leads to the same reset as a sign-out.
 * m_signingOut, m_recoveringWorkspace and m_tenantsLoading turn away overlapping runs while a
 * coroutine is suspended.
 */
#include "auth/session_state.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "auth/session_api.h"
#include "auth/string_coercion.h"
#include "build_settings.h"
#include "core/json_coercion.h"
#include "platform/services.h"
#include "ui/async.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace auth {

namespace {

// The first key holds a whole record as JSON, the others one field each. readRememberedSession
// spells the same names out again, so a change here must be made there too.
const char *const kLegacyKeys[] = {
    "remembered_session_v1",         "remembered_session_token",     "remembered_session_public_key",
    "remembered_session_expiry",     "remembered_session_is_admin",  "remembered_session_is_subadmin",
    "remembered_session_is_active",
};

QString sessionKey(const char *k) { return QString::fromLatin1(k); }

json::Value textOrNull(const std::optional<QString> &text)
{
    return text ? json::str(*text) : json::Value(nullptr);
}

// A JSON object decoded from stored text; nothing for an empty text, invalid JSON or another type.
std::optional<json::Object> decodeRecord(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Damaged text counts as no record, so readRememberedSession goes on to the older keys instead
    // of failing the restore.
    try {
        json::Value v = json::decode(text->toUtf8());
        if (v.is_object())
            return std::move(v.as_object());
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::optional<QString> stringField(const json::Object &o, const char *k)
{
    return json::string(json::find(o, sessionKey(k)));
}

// Declared ahead because restoreRememberedSession and saveRememberedSession use them; the
// definitions follow the restore.
QCoro::Task<std::optional<json::Object>> readRememberedSession(SessionState *session);
QCoro::Task<void> writeRememberedSession(json::Object record);

} // namespace

// Only the id is required; a missing name, type or role leaves the default of the struct. The
// callers that parse a list let the exception through, so one bad entry rejects the whole list.
TenantMembership parseTenantMembership(const json::Value &value)
{
    if (!value.is_object())
        throw api::FormatError(QStringLiteral("A workspace must be a JSON object"));
    const json::Object &o = value.as_object();
    const json::Value *id = json::find(o, QStringLiteral("id"));
    // The is_number test comes first, so an id sent as the text "12" is refused whatever coerceInt
    // would make of it.
    const std::optional<qint64> number = id && id->is_number() ? json::coerceInt(id) : std::nullopt;
    if (!number)
        throw api::FormatError(QStringLiteral("A workspace id must be a number"));
    TenantMembership m;
    m.id = *number;
    if (auto name = stringField(o, "name"))
        m.name = *name;
    if (auto type = stringField(o, "tenant_type"))
        m.tenantType = *type;
    if (auto role = stringField(o, "role"))
        m.role = *role;
    m.corpId = stringField(o, "corp_id");
    if (const json::Value *only = json::find(o, QStringLiteral("company_only")); only && only->is_bool())
        m.companyOnly = only->get_bool();
    return m;
}

bool isCompanyMembership(const TenantMembership &membership)
{
    return membership.tenantType == QLatin1String(kCompany);
}

// Nothing here throws for a missing field: a reply without tenant_type counts as a personal
// workspace.
Workspace readSignInWorkspace(const json::Object &reply)
{
    Workspace workspace;
    workspace.tenantId = json::coerceInt(json::find(reply, QStringLiteral("tenant_id")));
    workspace.tenantName = collapseWhitespaceOrNull(json::find(reply, QStringLiteral("tenant_name")));
    workspace.tenantType = json::textOf(json::find(reply, QStringLiteral("tenant_type"))).value_or(sessionKey(kPersonal));
    workspace.tenantRole = json::textOf(json::find(reply, QStringLiteral("tenant_role")));
    workspace.corpId = collapseWhitespaceOrNull(json::find(reply, QStringLiteral("corp_id")));
    return workspace;
}

// Only the tenant is checked here. A missing access token passes and is refused in
// applyWorkspaceReply, before that changes any state.
WorkspaceReply readWorkspaceReply(const json::Object &reply)
{
    const json::Value *tenant = json::find(reply, QStringLiteral("tenant"));
    if (!tenant || !tenant->is_object())
        throw api::FormatError(QStringLiteral("The workspace reply has no tenant"));
    WorkspaceReply read;
    read.tenant = parseTenantMembership(*tenant);
    read.accessToken = stringField(reply, "access_token");
    read.expiry = json::coerceInt(json::find(reply, QStringLiteral("public_key_expiry")));
    return read;
}

// The client gets a callback and not a copy of the token, so requests after a workspace switch
// carry the new token without rebinding the client.
SessionState::SessionState(QObject *parent)
    : ui::Notifier(parent), m_client(std::make_unique<api::ApiClient>([this] { return token(); }))
{
    m_expiryTimer = new QTimer(this);
    m_expiryTimer->setObjectName(QStringLiteral("session-expiry-timer"));
    m_expiryTimer->setSingleShot(true);
    connect(m_expiryTimer, &QTimer::timeout, this, &SessionState::onExpiryStep);
}

SessionState::~SessionState()
{
    cancelExpiryTimer();
}

// ---- Notifying -----------------------------------------------------------------------------------

SessionState::Before SessionState::before() const
{
    return {m_token, m_profile, m_workspace, m_tenants, m_workspaceRevision};
}

// Compares the copy with the members as they are now, so changes made during a suspension in
// between are reported as well. Listeners are notified even without a difference: setting isAdmin
// to the value it has emits no profileChanged but still calls notifyListeners.
void SessionState::publish(const Before &before)
{
    if (before.profile != m_profile)
        Q_EMIT profileChanged();
    if (before.workspace != m_workspace || before.tenants != m_tenants || before.workspaceRevision != m_workspaceRevision)
        Q_EMIT workspaceChanged();
    if (before.token != m_token)
        Q_EMIT tokenChanged();
    notifyListeners();
}

void SessionState::setToken(std::optional<QString> token)
{
    const Before was = before();
    m_token = std::move(token);
    publish(was);
}

void SessionState::setProfile(SessionProfile profile)
{
    const Before was = before();
    m_profile = std::move(profile);
    publish(was);
}

void SessionState::setWorkspace(Workspace workspace)
{
    const Before was = before();
    m_workspace = std::move(workspace);
    publish(was);
}

// The flag is not among the parts publish() compares, so a plain notification is enough. The
// stored preference is not written here.
void SessionState::setRememberMe(bool rememberMe)
{
    m_rememberMe = rememberMe;
    notifyListeners();
}

void SessionState::setIsAdmin(bool value)
{
    const Before was = before();
    m_profile.isAdmin = value;
    publish(was);
}

void SessionState::setIsSubadmin(bool value)
{
    const Before was = before();
    m_profile.isSubadmin = value;
    publish(was);
}

// Unlike tokenChanged, this goes out on each call, even when the token is the same as before.
void SessionState::handOffToken() { Q_EMIT tokenIssued(token()); }

// ---- Time ----------------------------------------------------------------------------------------

void SessionState::setClock(Clock clock) { m_clock = std::move(clock); }

qint64 SessionState::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool SessionState::expiryTimerActive() const { return m_expiryTimer && m_expiryTimer->isActive(); }

// Clearing m_armedExpiry as well as stopping the timer makes a step that still arrives return at
// once in onExpiryStep.
void SessionState::cancelExpiryTimer()
{
    if (m_expiryTimer)
        m_expiryTimer->stop();
    m_armedExpiry.reset();
    m_deadlineMs = 0;
}

// Replaces any earlier expiry; without a value the session simply has no timer. With an expiry of
// 1000 s and a clock at 940 s, 60 s remain and the deadline lies 60000 ms ahead. Zero seconds left
// already counts as expired.
void SessionState::armSessionExpiryTimer(std::optional<qint64> expirySeconds)
{
    cancelExpiryTimer();
    if (!expirySeconds)
        return;
    const qint64 remaining = *expirySeconds - nowSeconds();
    if (remaining > 0) {
        m_armedExpiry = expirySeconds;
        m_deadlineMs = nowMs() + remaining * 1000;
        startExpiryStep();
    } else {
        // An expiry that has already passed ends the session without a logout request, unlike one
        // reached by the timer. It runs detached because this method is no coroutine and cannot
        // await it.
        ui::startDetached(this, expireSessionLocally(), "Unable to end the expired session: ");
    }
}

// Runs the timer for the time left, but for no more than one step. With 50 ms left and a step
// limit of 20 ms the steps are 20, 20 and 10. A deadline already passed gives 0, and the limit
// must fit in an int because of the cast.
void SessionState::startExpiryStep()
{
    const qint64 left = m_deadlineMs - nowMs();
    m_expiryTimer->start(int(std::clamp<qint64>(left, 0, m_maxTimerStepMs)));
}

void SessionState::onExpiryStep()
{
    if (!m_armedExpiry)
        return;
    // A QTimer holds at most about 24.8 days: long expiries arrive in steps.
    if (nowMs() < m_deadlineMs) {
        startExpiryStep();
        return;
    }
    // Cleared before the ending starts, so this expiry is handled once.
    m_armedExpiry.reset();
    ui::startDetached(this, endExpiredSession(), "Unable to end the expired session: ");
}

// ---- Restore and storage -------------------------------------------------------------------------

QCoro::Task<void> SessionState::restoreRememberedSession()
{
    // Taken before the first change, so that the single publish() at each exit covers everything
    // restored. Without the remember-me choice the method stops early and neither reads nor
    // deletes the stored record.
    const Before was = before();
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.reload();
    m_rememberMe = prefs.getBool(sessionKey(kRememberMePref)).value_or(false);
    // Runs ahead of the remember-me test, so a login password in secure storage is removed in
    // either case.
    co_await forgetRememberedLoginPassword();
    if (!m_rememberMe) {
        publish(was);
        co_return;
    }
    // These come from preferences and stay in the profile even when the session record is refused
    // below.
    m_profile.email = prefs.getString(sessionKey(kUserEmailPref));
    m_profile.displayName = collapseWhitespaceOrNull(prefs.getString(sessionKey(kUserNamePref)));
    m_profile.timezone = prefs.getString(sessionKey(kUserTimezonePref)).value_or(QStringLiteral("UTC"));

    const std::optional<json::Object> record = co_await readRememberedSession(this);
    std::optional<QString> storedToken;
    std::optional<qint64> expiry;
    if (record) {
        storedToken = json::textOf(json::find(*record, QStringLiteral("token")));
        expiry = json::coerceInt(json::find(*record, QStringLiteral("expiry")));
    }
    // A record without a token or a readable expiry is refused like an expired one. The comparison
    // is strict: at an expiry of 1000, second 999 restores the session and second 1000 does not.
    if (record && storedToken && !storedToken->isEmpty() && expiry && nowSeconds() < *expiry) {
        const json::Object &r = *record;
        auto boolOr = [&](const char *k, bool fallback) {
            const json::Value *v = json::find(r, sessionKey(k));
            return v && v->is_bool() ? v->as_bool() : fallback;
        };
        m_token = storedToken;
        m_profile.publicKey = stringField(r, "public_key");
        m_profile.isAdmin = boolOr("is_admin", false);
        m_profile.isSubadmin = boolOr("is_subadmin", false);
        m_profile.isActive = boolOr("is_active", true);
        // The name in the record replaces the one from the preferences, unless it is missing or
        // blank.
        if (auto name = collapseWhitespaceOrNull(json::find(r, QStringLiteral("name"))))
            m_profile.displayName = name;
        m_profile.supportEmail = trimmedOrNull(json::find(r, QStringLiteral("support_email")));
        m_workspace.tenantId = json::coerceInt(json::find(r, QStringLiteral("tenant_id")));
        m_workspace.tenantName = collapseWhitespaceOrNull(json::find(r, QStringLiteral("tenant_name")));
        m_workspace.tenantType = json::textOf(json::find(r, QStringLiteral("tenant_type"))).value_or(sessionKey(kPersonal));
        m_workspace.tenantRole = json::textOf(json::find(r, QStringLiteral("tenant_role")));
        m_workspace.corpId = collapseWhitespaceOrNull(json::find(r, QStringLiteral("corp_id")));
        armSessionExpiryTimer(expiry);
        handOffToken();
        publish(was);
        co_return;
    }
    // Deletes the refused record together with the older keys, so the next start does not try it
    // again.
    co_await clearRememberedSession();
    publish(was);
}

namespace {

// The stored record: from secure storage, else moved there from the older preference keys (given
// only when the move succeeded).
QCoro::Task<std::optional<json::Object>> readRememberedSession(SessionState *session)
{
    // Secure storage wins over the older keys. A failed read counts as no record there, and the
    // search goes on in the preferences.
    platform::PreferenceStore &prefs = platform::preferences();
    std::optional<json::Object> secure;
    try {
        secure = decodeRecord(co_await platform::secureStore().read(sessionKey(kRememberedSessionSecureKey)));
        if (secure)
            session->removeLegacySessionPrefs();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to read the remembered session:" << e.what();
        secure.reset();
    }
    if (secure)
        co_return secure;

    std::optional<json::Object> legacy = decodeRecord(prefs.getString(QStringLiteral("remembered_session_v1")));
    if (!legacy) {
        // The oldest layout has one key per field. It is turned into the same record shape the
        // restore reads, with null where the public key or expiry is missing; a record with a null
        // expiry is moved but then not restored.
        const std::optional<QString> token = prefs.getString(QStringLiteral("remembered_session_token"));
        if (token && !token->isEmpty()) {
            json::Object r;
            r["token"] = json::str(*token);
            r["public_key"] = prefs.value(QStringLiteral("remembered_session_public_key")).value_or(json::Value(nullptr));
            r["expiry"] = prefs.value(QStringLiteral("remembered_session_expiry")).value_or(json::Value(nullptr));
            r["is_admin"] = prefs.getBool(QStringLiteral("remembered_session_is_admin")).value_or(false);
            r["is_subadmin"] = prefs.getBool(QStringLiteral("remembered_session_is_subadmin")).value_or(false);
            r["is_active"] = prefs.getBool(QStringLiteral("remembered_session_is_active")).value_or(true);
            legacy = std::move(r);
        }
    }
    if (!legacy)
        co_return std::nullopt;

    bool written = true;
    try {
        co_await writeRememberedSession(*legacy);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to move the remembered session to secure storage:" << e.what();
        written = false;
    }
    // The older keys go even after a failed write, so the token does not stay in the preferences.
    // The caller then gets no record, and the user has to sign in again.
    session->removeLegacySessionPrefs();
    if (!written)
        co_return std::nullopt;
    co_return legacy;
}

QCoro::Task<void> writeRememberedSession(json::Object record)
{
    const QString text = json::encodeText(json::Value(std::move(record)));
    co_await platform::secureStore().write(sessionKey(kRememberedSessionSecureKey), text);
}

} // namespace

// The field names must match those restoreRememberedSession reads. Without an expiry there is
// nothing it could accept, so any stored record is deleted instead. A failed write throws to the
// caller and leaves the older keys in place.
QCoro::Task<void> SessionState::saveRememberedSession(std::optional<qint64> expirySeconds,
                                                      std::optional<QString> publicKeyValue, QString token)
{
    if (!expirySeconds) {
        co_await clearRememberedSession();
        co_return;
    }
    json::Object r;
    r["token"] = json::str(token);
    r["name"] = textOrNull(m_profile.displayName);
    r["support_email"] = textOrNull(m_profile.supportEmail);
    r["public_key"] = textOrNull(publicKeyValue);
    r["expiry"] = *expirySeconds;
    r["is_admin"] = m_profile.isAdmin;
    r["is_subadmin"] = m_profile.isSubadmin;
    r["is_active"] = m_profile.isActive;
    r["tenant_id"] = m_workspace.tenantId ? json::Value(*m_workspace.tenantId) : json::Value(nullptr);
    r["tenant_name"] = textOrNull(m_workspace.tenantName);
    r["tenant_type"] = json::str(m_workspace.tenantType);
    r["tenant_role"] = textOrNull(m_workspace.tenantRole);
    r["corp_id"] = textOrNull(m_workspace.corpId);
    co_await writeRememberedSession(std::move(r));
    removeLegacySessionPrefs();
}

QCoro::Task<void> SessionState::clearRememberedSession()
{
    // A failure is swallowed so that the older keys are still removed and a sign-out that waits
    // for this can finish.
    try {
        co_await platform::secureStore().remove(sessionKey(kRememberedSessionSecureKey));
    } catch (const std::exception &) {
    }
    removeLegacySessionPrefs();
}

void SessionState::removeLegacySessionPrefs()
{
    platform::PreferenceStore &prefs = platform::preferences();
    for (const char *k : kLegacyKeys)
        if (prefs.contains(sessionKey(k)))
            prefs.remove(sessionKey(k));
}

QCoro::Task<void> SessionState::forgetRememberedLoginPassword()
{
    try {
        co_await platform::secureStore().remove(sessionKey(kRememberedLoginPasswordKey));
    } catch (const std::exception &) {
    }
}

// ---- Ending the session --------------------------------------------------------------------------

void SessionState::applyTenantInfo(const Workspace &workspace)
{
    // Changes the members without any signal, so the caller has to publish. The list stays empty
    // until memberships are loaded again.
    m_workspace = workspace;
    m_tenants.clear();
}

// The logout request must come before the reset, because the client takes the token from this
// object. Its failure is ignored: the session ends here even without a connection.
QCoro::Task<void> SessionState::endExpiredSession()
{
    if (!hasToken() || m_signingOut)
        co_return;
    ui::BusyScope signingOut(this, m_signingOut);
    try {
        co_await SessionApi(*m_client).logout();
    } catch (const std::exception &) {
    }
    co_await resetSessionState(RememberedChoices::Keep);
    // Not a choice of the user's: the sign-in that follows lands where the first one did.
    m_homeCompanyChecked = false;
    // Released ahead of the signal, so that a receiver who starts a new sign-in does not meet the
    // flag of the old ending.
    signingOut.release();
    Q_EMIT sessionExpired();
}

// Ends the session on this side only, for an expiry already past or a workspace that cannot be
// recovered.
QCoro::Task<void> SessionState::expireSessionLocally()
{
    if (!hasToken() || m_signingOut)
        co_return;
    ui::BusyScope signingOut(this, m_signingOut);
    cancelExpiryTimer();
    co_await resetSessionState(RememberedChoices::Keep);
    // Not a choice of the user's: the sign-in that follows lands where the first one did.
    m_homeCompanyChecked = false;
    signingOut.release();
    Q_EMIT sessionExpired();
}

// A second call during a running sign-out returns at once without waiting for it. No
// sessionExpired follows, and m_homeCompanyChecked keeps its value, so after a new sign-in on this
// object loadTenantMemberships does not move to the site company again.
QCoro::Task<void> SessionState::signOut(RememberedChoices choices, LogoutRequest logout)
{
    if (m_signingOut)
        co_return;
    ui::BusyScope signingOut(this, m_signingOut);
    cancelExpiryTimer();
    if (hasToken() && logout == LogoutRequest::Send) {
        try {
            co_await SessionApi(*m_client).logout();
        } catch (const std::exception &e) {
            qDebug().noquote() << "Sign-out request failed:" << e.what();
        }
    }
    co_await resetSessionState(choices);
}

// The members are emptied before the first suspension, so code that runs while storage is being
// cleared already finds no token. The signals follow only after storage is done. Keep preserves
// the remember-me choice and the stored e-mail address, name and time zone.
QCoro::Task<void> SessionState::resetSessionState(RememberedChoices choices)
{
    const Before was = before();
    m_token.reset();
    m_profile = SessionProfile{};
    m_workspace = Workspace{};
    m_tenants.clear();
    m_workspaceRevision = 0;
    co_await clearRememberedSession();
    if (choices == RememberedChoices::Forget) {
        m_rememberMe = false;
        platform::PreferenceStore &prefs = platform::preferences();
        for (const char *k : {kRememberMePref, kUserEmailPref, kUserNamePref, kUserTimezonePref})
            prefs.remove(sessionKey(k));
        co_await forgetRememberedLoginPassword();
    }
    publish(was);
}

// A remembered session is only closed: its token and stored record stay for the next start.
// Anything else goes through the full signOut.
QCoro::Task<void> SessionState::endSessionOnAppExit()
{
    if (m_signingOut)
        co_return;
    if (!m_rememberMe || !hasToken()) {
        co_await signOut(RememberedChoices::Keep);
        co_return;
    }
    try {
        co_await SessionApi(*m_client).closeSession();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to close the session:" << e.what();
    }
}

// ---- Workspaces ----------------------------------------------------------------------------------

void SessionState::applyMembership(const TenantMembership &m)
{
    m_workspace.tenantId = m.id;
    m_workspace.tenantName = collapseWhitespaceOrNull(std::optional<QString>(m.name));
    m_workspace.tenantType = m.tenantType;
    m_workspace.tenantRole = m.role;
    m_workspace.corpId = collapseWhitespaceOrNull(m.corpId);
}

// Throws when the request or an entry fails, and the old list then stays. A call during a running
// load returns at once, without the result of that load.
QCoro::Task<void> SessionState::loadTenantMemberships()
{
    if (!hasToken() || m_tenantsLoading)
        co_return;
    m_tenantsLoading = true;
    notifyListeners();
    QList<TenantMembership> loaded;
    // The exception is kept until the loading flag is cleared and listeners know of it; otherwise
    // later loads would be turned away.
    std::exception_ptr failure;
    // The session may be gone when the reply comes (the home that asked was closed with it).
    QPointer<SessionState> self(this);
    try {
        const QList<json::Object> list = co_await SessionApi(*m_client).tenants();
        for (const json::Object &o : list)
            loaded.append(parseTenantMembership(json::Value(o)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_tenantsLoading = false;
    if (failure) {
        notifyListeners();
        std::rethrow_exception(failure);
    }
    const Before was = before();
    m_tenants = loaded;
    // Refreshes the current workspace from its entry, for example after a changed role. If the
    // list has no such entry, the workspace stays as it is.
    for (const TenantMembership &m : std::as_const(m_tenants)) {
        if (m_workspace.tenantId && m.id == *m_workspace.tenantId) {
            applyMembership(m);
            break;
        }
    }
    publish(was);

    if (m_homeCompanyChecked)
        co_return;
    // Set before the switch, so neither a load during it nor one after a failed switch tries
    // again. A workspace the user picks later is therefore not overridden.
    m_homeCompanyChecked = true;
    const QString siteCorpId = QString::fromUtf8(buildsettings::kCorpId);
    for (const TenantMembership &m : std::as_const(m_tenants)) {
        if (isCompanyMembership(m) && m.corpId && *m.corpId == siteCorpId) {
            if (!m_workspace.tenantId || *m_workspace.tenantId != m.id) {
                try {
                    co_await switchWorkspace(m.id);
                } catch (const std::exception &e) {
                    qDebug().noquote() << "Unable to switch to the site company:" << e.what();
                }
            }
            break;
        }
    }
}

// Nothing changes until the reply has been read, so a failed request or a malformed reply throws
// and leaves the current workspace and token in force.
QCoro::Task<void> SessionState::switchWorkspace(qint64 id)
{
    if (!hasToken() || (m_workspace.tenantId && *m_workspace.tenantId == id))
        co_return;
    const json::Object reply = co_await SessionApi(*m_client).selectCompany(id);
    co_await applyWorkspaceReply(readWorkspaceReply(reply));
}

QCoro::Task<void> SessionState::applyWorkspaceReply(WorkspaceReply reply)
{
    const std::optional<QString> newToken = reply.accessToken;
    if (!newToken || newToken->isEmpty())
        throw api::StateError(QStringLiteral("Workspace token is missing"));

    // The token has been checked by now, so a reply without one has changed nothing.
    const Before was = before();
    m_token = newToken;
    applyMembership(reply.tenant);
    const std::optional<qint64> expiry = reply.expiry;
    // A reply without an expiry stops the old timer, and with remember-me on the save below then
    // deletes the stored record.
    armSessionExpiryTimer(expiry);
    if (m_rememberMe) {
        // The switch has happened; a failed save leaves the previous record behind.
        try {
            co_await saveRememberedSession(expiry, m_profile.publicKey, *newToken);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Unable to save the remembered session:" << e.what();
        }
    }
    // Makes publish() emit workspaceChanged even when the new workspace compares equal to the old
    // one. The signals wait until the save has ended, whether it worked or not.
    ++m_workspaceRevision;
    handOffToken();
    publish(was);
}

// Gives the name of the lost workspace after a successful move, an empty text if it had none, and
// nothing when no move took place.
QCoro::Task<std::optional<QString>> SessionState::handleTenantAccessLost()
{
    if (!hasToken() || !isCompanyWorkspace() || m_recoveringWorkspace || m_signingOut)
        co_return std::nullopt;
    ui::BusyScope recovering(this, m_recoveringWorkspace);
    const std::optional<QString> lost = m_workspace.tenantName;
    bool denied = false;
    try {
        const QList<json::Object> list = co_await SessionApi(*m_client).tenants();
        QList<TenantMembership> parsed;
        for (const json::Object &o : list)
            parsed.append(parseTenantMembership(json::Value(o)));
        m_tenants = parsed;

        std::optional<TenantMembership> target;
        // A personal workspace comes first, then a company other than the lost one. With company 7
        // lost and a list of company 7, company 9 and personal 3, the choice is 3; without 3 it is
        // 9; with 7 alone the session ends.
        for (const TenantMembership &m : std::as_const(m_tenants))
            if (m.tenantType == QLatin1String(kPersonal)) {
                target = m;
                break;
            }
        if (!target)
            for (const TenantMembership &m : std::as_const(m_tenants))
                if (isCompanyMembership(m) && (!m_workspace.tenantId || m.id != *m_workspace.tenantId)) {
                    target = m;
                    break;
                }
        if (!target) {
            m_recoveringWorkspace = false;
            co_await expireSessionLocally();
            co_return std::nullopt;
        }
        co_await switchWorkspace(target->id);
        // Detached, so that a failure to reload the list does not undo a recovery that has already
        // succeeded.
        ui::startDetached(this, loadTenantMemberships(), "Unable to load workspaces: ");
        m_recoveringWorkspace = false;
        co_return lost.value_or(QString());
    } catch (const api::ApiError &e) {
        // Only this code ends the session, since the backend then denies access to the recovery
        // itself. Other errors, such as a lost connection, leave the session as it is.
        denied = e.code() == QLatin1String("tenant_access_denied");
        qDebug().noquote() << "Unable to recover the workspace:" << e.what();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to recover the workspace:" << e.what();
    }
    m_recoveringWorkspace = false;
    // Stands after the handlers because C++ does not allow co_await inside a catch block.
    if (denied)
        co_await expireSessionLocally();
    co_return std::nullopt;
}

QCoro::Task<void> SessionState::onTenantAccessDenied()
{
    // The object may be destroyed during the wait, so the pointer is checked before the signal is
    // emitted.
    QPointer<SessionState> self(this);
    const std::optional<QString> lost = co_await handleTenantAccessLost();
    if (lost && self)
        Q_EMIT workspaceAccessLost(*lost);
}

} // namespace auth
