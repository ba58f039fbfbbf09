#include "auth/session_state.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "auth/string_coercion.h"
#include "core/json_coercion.h"
#include "build_settings.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace auth {

namespace {

const char *const kLegacyKeys[] = {
    "remembered_session_v1",         "remembered_session_token",     "remembered_session_public_key",
    "remembered_session_expiry",     "remembered_session_is_admin",  "remembered_session_is_subadmin",
    "remembered_session_is_active",
};

QString key(const char *k) { return QString::fromLatin1(k); }

// Clears a busy flag on every path out of a coroutine.
struct FlagReset {
    QPointer<SessionState> owner;
    bool *flag;
    ~FlagReset()
    {
        if (owner)
            *flag = false;
    }
};

json::Value textOrNull(const std::optional<QString> &text)
{
    return text ? json::str(*text) : json::Value(nullptr);
}

// A JSON object decoded from stored text; nothing for an empty text, invalid JSON or another type.
std::optional<json::Object> decodeRecord(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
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
    return json::string(json::find(o, key(k)));
}

// Runs a task nobody awaits, printing what escapes it.
void startDetached(QCoro::Task<void> task, const char *prefix)
{
    [](QCoro::Task<void> t, const char *p) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qDebug().noquote() << p << e.what();
        } catch (...) {
            qDebug().noquote() << p << "unknown failure";
        }
    }(std::move(task), prefix);
}

QString lostCompanyAccessText(const QString &companyName)
{
    const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
    return companyName.isEmpty() ? l.tenantAccessLostUnnamed() : l.tenantAccessLost(companyName);
}

} // namespace

TenantMembership parseTenantMembership(const json::Value &value)
{
    if (!value.is_object())
        throw api::FormatError(QStringLiteral("A workspace must be a JSON object"));
    const json::Object &o = value.as_object();
    const json::Value *id = json::find(o, QStringLiteral("id"));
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
    return m;
}

bool isCompanyMembership(const TenantMembership &membership)
{
    return membership.tenantType == QLatin1String(kCompany);
}

SessionState::SessionState(QObject *parent) : ui::Notifier(parent)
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

void SessionState::handOffToken()
{
    if (auto callback = onTokenChanged)
        callback(token());
}

void SessionState::setIsAdmin(bool value)
{
    isAdmin = value;
    notifyListeners();
}

void SessionState::setIsSubadmin(bool value)
{
    isSubadmin = value;
    notifyListeners();
}

// ---- Time ----------------------------------------------------------------------------------------

void SessionState::setClock(Clock clock) { m_clock = std::move(clock); }

qint64 SessionState::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool SessionState::expiryTimerActive() const { return m_expiryTimer && m_expiryTimer->isActive(); }

void SessionState::cancelExpiryTimer()
{
    if (m_expiryTimer)
        m_expiryTimer->stop();
    m_armedExpiry.reset();
    m_deadlineMs = 0;
}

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
        startDetached(expireSessionLocally(), "Unable to end the expired session:");
    }
}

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
    m_armedExpiry.reset();
    startDetached(endExpiredSession(), "Unable to end the expired session:");
}

// ---- Restore and storage -------------------------------------------------------------------------

QCoro::Task<void> SessionState::restoreRememberedSession()
{
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.reload();
    rememberMe = prefs.getBool(key(kRememberMePref)).value_or(false);
    co_await forgetRememberedLoginPassword();
    if (!rememberMe) {
        notifyListeners();
        co_return;
    }
    email = prefs.getString(key(kUserEmailPref));
    displayName = collapseWhitespaceOrNull(prefs.getString(key(kUserNamePref)));
    timezone = prefs.getString(key(kUserTimezonePref)).value_or(QStringLiteral("UTC"));

    const std::optional<json::Object> record = co_await readRememberedSession();
    std::optional<QString> storedToken;
    std::optional<qint64> expiry;
    if (record) {
        storedToken = json::textOf(json::find(*record, QStringLiteral("token")));
        expiry = json::coerceInt(json::find(*record, QStringLiteral("expiry")));
    }
    if (record && storedToken && !storedToken->isEmpty() && expiry && nowSeconds() < *expiry) {
        const json::Object &r = *record;
        auto boolOr = [&](const char *k, bool fallback) {
            const json::Value *v = json::find(r, key(k));
            return v && v->is_bool() ? v->as_bool() : fallback;
        };
        accessToken = storedToken;
        publicKey = stringField(r, "public_key");
        isAdmin = boolOr("is_admin", false);
        isSubadmin = boolOr("is_subadmin", false);
        isActive = boolOr("is_active", true);
        if (auto name = collapseWhitespaceOrNull(json::find(r, QStringLiteral("name"))))
            displayName = name;
        supportEmail = trimmedOrNull(json::find(r, QStringLiteral("support_email")));
        tenantId = json::coerceInt(json::find(r, QStringLiteral("tenant_id")));
        tenantName = collapseWhitespaceOrNull(json::find(r, QStringLiteral("tenant_name")));
        tenantType = json::textOf(json::find(r, QStringLiteral("tenant_type"))).value_or(key(kPersonal));
        tenantRole = json::textOf(json::find(r, QStringLiteral("tenant_role")));
        corpId = collapseWhitespaceOrNull(json::find(r, QStringLiteral("corp_id")));
        armSessionExpiryTimer(expiry);
        handOffToken();
        notifyListeners();
        co_return;
    }
    co_await clearRememberedSession();
    notifyListeners();
}

QCoro::Task<std::optional<json::Object>> SessionState::readRememberedSession()
{
    platform::PreferenceStore &prefs = platform::preferences();
    std::optional<json::Object> secure;
    try {
        auto reading = platform::secureStore().read(key(kRememberedSessionSecureKey));
        secure = decodeRecord(co_await std::move(reading));
        if (secure)
            removeLegacySessionPrefs();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to read the remembered session:" << e.what();
        secure.reset();
    }
    if (secure)
        co_return secure;

    std::optional<json::Object> legacy = decodeRecord(prefs.getString(QStringLiteral("remembered_session_v1")));
    if (!legacy) {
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
        auto writing = writeRememberedSession(*legacy);
        co_await std::move(writing);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to move the remembered session to secure storage:" << e.what();
        written = false;
    }
    removeLegacySessionPrefs();
    if (!written)
        co_return std::nullopt;
    co_return legacy;
}

QCoro::Task<void> SessionState::writeRememberedSession(json::Object record)
{
    const QString text = json::encodeText(json::Value(std::move(record)));
    auto writing = platform::secureStore().write(key(kRememberedSessionSecureKey), text);
    co_await std::move(writing);
}

QCoro::Task<void> SessionState::saveRememberedSession(std::optional<qint64> expirySeconds,
                                                      std::optional<QString> publicKeyValue, QString token)
{
    if (!expirySeconds) {
        co_await clearRememberedSession();
        co_return;
    }
    json::Object r;
    r["token"] = json::str(token);
    r["name"] = textOrNull(displayName);
    r["support_email"] = textOrNull(supportEmail);
    r["public_key"] = textOrNull(publicKeyValue);
    r["expiry"] = *expirySeconds;
    r["is_admin"] = isAdmin;
    r["is_subadmin"] = isSubadmin;
    r["is_active"] = isActive;
    r["tenant_id"] = tenantId ? json::Value(*tenantId) : json::Value(nullptr);
    r["tenant_name"] = textOrNull(tenantName);
    r["tenant_type"] = json::str(tenantType);
    r["tenant_role"] = textOrNull(tenantRole);
    r["corp_id"] = textOrNull(corpId);
    auto writing = writeRememberedSession(std::move(r));
    co_await std::move(writing);
    removeLegacySessionPrefs();
}

QCoro::Task<void> SessionState::clearRememberedSession()
{
    try {
        auto removing = platform::secureStore().remove(key(kRememberedSessionSecureKey));
        co_await std::move(removing);
    } catch (const std::exception &) {
    }
    removeLegacySessionPrefs();
}

void SessionState::removeLegacySessionPrefs()
{
    platform::PreferenceStore &prefs = platform::preferences();
    for (const char *k : kLegacyKeys)
        if (prefs.contains(key(k)))
            prefs.remove(key(k));
}

QCoro::Task<void> SessionState::forgetRememberedLoginPassword()
{
    try {
        auto removing = platform::secureStore().remove(key(kRememberedLoginPasswordKey));
        co_await std::move(removing);
    } catch (const std::exception &) {
    }
}

// ---- Ending the session --------------------------------------------------------------------------

void SessionState::applyTenantInfo(const json::Object &reply)
{
    tenantId = json::coerceInt(json::find(reply, QStringLiteral("tenant_id")));
    tenantName = collapseWhitespaceOrNull(json::find(reply, QStringLiteral("tenant_name")));
    tenantType = json::textOf(json::find(reply, QStringLiteral("tenant_type"))).value_or(key(kPersonal));
    tenantRole = json::textOf(json::find(reply, QStringLiteral("tenant_role")));
    corpId = collapseWhitespaceOrNull(json::find(reply, QStringLiteral("corp_id")));
    tenants.clear();
}

QCoro::Task<void> SessionState::endExpiredSession()
{
    if (!hasToken() || m_signingOut)
        co_return;
    m_signingOut = true;
    FlagReset reset{this, &m_signingOut};
    try {
        api::ApiClient client;
        auto logout = client.postLogout(token());
        co_await std::move(logout);
    } catch (const std::exception &) {
    }
    co_await resetSessionState(false);
    m_signingOut = false;
    if (auto callback = onSessionExpired)
        callback();
}

QCoro::Task<void> SessionState::expireSessionLocally()
{
    if (!hasToken() || m_signingOut)
        co_return;
    m_signingOut = true;
    FlagReset reset{this, &m_signingOut};
    cancelExpiryTimer();
    co_await resetSessionState(false);
    m_signingOut = false;
    if (auto callback = onSessionExpired)
        callback();
}

QCoro::Task<void> SessionState::signOut(bool forget, bool notifyServer)
{
    if (m_signingOut)
        co_return;
    m_signingOut = true;
    FlagReset reset{this, &m_signingOut};
    const QString previousToken = token();
    cancelExpiryTimer();
    if (notifyServer && !previousToken.isEmpty()) {
        try {
            api::ApiClient client;
            auto logout = client.postLogout(previousToken);
            co_await std::move(logout);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Sign-out request failed:" << e.what();
        }
    }
    co_await resetSessionState(forget);
}

QCoro::Task<void> SessionState::resetSessionState(bool forget)
{
    accessToken.reset();
    email.reset();
    displayName.reset();
    supportEmail.reset();
    publicKey.reset();
    isAdmin = false;
    isSubadmin = false;
    isActive = true;
    timezone = QStringLiteral("UTC");
    tenantId.reset();
    tenantName.reset();
    tenantRole.reset();
    corpId.reset();
    tenantType = key(kPersonal);
    tenants.clear();
    workspaceRevision = 0;
    co_await clearRememberedSession();
    if (forget) {
        rememberMe = false;
        platform::PreferenceStore &prefs = platform::preferences();
        for (const char *k : {kRememberMePref, kUserEmailPref, kUserNamePref, kUserTimezonePref})
            prefs.remove(key(k));
        co_await forgetRememberedLoginPassword();
    }
    notifyListeners();
}

// ---- Workspaces ----------------------------------------------------------------------------------

void SessionState::applyMembership(const TenantMembership &m)
{
    tenantId = m.id;
    tenantName = collapseWhitespaceOrNull(std::optional<QString>(m.name));
    tenantType = m.tenantType;
    tenantRole = m.role;
    corpId = collapseWhitespaceOrNull(m.corpId);
}

QCoro::Task<void> SessionState::loadTenantMemberships(api::ApiClient *client)
{
    if (!hasToken() || m_tenantsLoading)
        co_return;
    api::ApiClient own;
    api::ApiClient *c = client ? client : &own;
    m_tenantsLoading = true;
    notifyListeners();
    QList<TenantMembership> loaded;
    std::exception_ptr failure;
    try {
        auto fetching = c->fetchTenantList(token());
        const QList<json::Object> list = co_await std::move(fetching);
        for (const json::Object &o : list)
            loaded.append(parseTenantMembership(json::Value(o)));
    } catch (...) {
        failure = std::current_exception();
    }
    m_tenantsLoading = false;
    if (failure) {
        notifyListeners();
        std::rethrow_exception(failure);
    }
    tenants = loaded;
    for (const TenantMembership &m : std::as_const(tenants)) {
        if (tenantId && m.id == *tenantId) {
            applyMembership(m);
            break;
        }
    }
    notifyListeners();

    if (m_homeCompanyChecked)
        co_return;
    m_homeCompanyChecked = true;
    const QString siteCorpId = QString::fromUtf8(buildsettings::kCorpId);
    for (const TenantMembership &m : std::as_const(tenants)) {
        if (isCompanyMembership(m) && m.corpId && *m.corpId == siteCorpId) {
            if (!tenantId || *tenantId != m.id) {
                try {
                    auto switching = switchWorkspace(m.id, c);
                    co_await std::move(switching);
                } catch (const std::exception &e) {
                    qDebug().noquote() << "Unable to switch to the site company:" << e.what();
                }
            }
            break;
        }
    }
}

QCoro::Task<void> SessionState::switchWorkspace(qint64 id, api::ApiClient *client)
{
    if (!hasToken() || (tenantId && *tenantId == id))
        co_return;
    api::ApiClient own;
    api::ApiClient *c = client ? client : &own;
    auto selecting = c->selectCompanyRequest(token(), id);
    json::Object reply = co_await std::move(selecting);
    co_await applyWorkspaceReply(std::move(reply));
}

QCoro::Task<void> SessionState::applyWorkspaceReply(json::Object reply)
{
    const json::Value *tenant = json::find(reply, QStringLiteral("tenant"));
    if (!tenant || !tenant->is_object())
        throw api::FormatError(QStringLiteral("The workspace reply has no tenant"));
    const TenantMembership membership = parseTenantMembership(*tenant);
    const std::optional<QString> newToken = stringField(reply, "access_token");
    if (!newToken || newToken->isEmpty())
        throw api::StateError(QStringLiteral("Workspace token is missing"));

    accessToken = newToken;
    applyMembership(membership);
    const std::optional<qint64> expiry = json::coerceInt(json::find(reply, QStringLiteral("public_key_expiry")));
    armSessionExpiryTimer(expiry);
    if (rememberMe) {
        // The switch has happened; a failed save leaves the previous record behind.
        try {
            auto saving = saveRememberedSession(expiry, publicKey, *newToken);
            co_await std::move(saving);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Unable to save the remembered session:" << e.what();
        }
    }
    ++workspaceRevision;
    handOffToken();
    notifyListeners();
}

QCoro::Task<std::optional<QString>> SessionState::handleTenantAccessLost()
{
    if (!hasToken() || !isCompanyWorkspace() || m_recoveringWorkspace || m_signingOut)
        co_return std::nullopt;
    m_recoveringWorkspace = true;
    FlagReset reset{this, &m_recoveringWorkspace};
    const std::optional<QString> lost = tenantName;
    bool denied = false;
    try {
        api::ApiClient client;
        auto fetching = client.fetchTenantList(token());
        const QList<json::Object> list = co_await std::move(fetching);
        QList<TenantMembership> parsed;
        for (const json::Object &o : list)
            parsed.append(parseTenantMembership(json::Value(o)));
        tenants = parsed;

        std::optional<TenantMembership> target;
        for (const TenantMembership &m : std::as_const(tenants))
            if (m.tenantType == QLatin1String(kPersonal)) {
                target = m;
                break;
            }
        if (!target)
            for (const TenantMembership &m : std::as_const(tenants))
                if (isCompanyMembership(m) && (!tenantId || m.id != *tenantId)) {
                    target = m;
                    break;
                }
        if (!target) {
            m_recoveringWorkspace = false;
            co_await expireSessionLocally();
            co_return std::nullopt;
        }
        auto switching = switchWorkspace(target->id, &client);
        co_await std::move(switching);
        startDetached(loadTenantMemberships(), "Unable to load workspaces:");
        m_recoveringWorkspace = false;
        co_return lost.value_or(QString());
    } catch (const api::ApiError &e) {
        denied = e.code() == QLatin1String("tenant_access_denied");
        qDebug().noquote() << "Unable to recover the workspace:" << e.what();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to recover the workspace:" << e.what();
    }
    m_recoveringWorkspace = false;
    if (denied)
        co_await expireSessionLocally();
    co_return std::nullopt;
}

QCoro::Task<void> SessionState::onTenantAccessDenied()
{
    auto recovering = handleTenantAccessLost();
    const std::optional<QString> lost = co_await std::move(recovering);
    if (!lost)
        co_return;
    ui::Navigator *navigator = ui::appNavigatorKey().get();
    ui::Messenger *messenger = ui::appMessengerKey().get();
    if (!navigator || !messenger)
        co_return;
    messenger->hideCurrent();
    messenger->showText(lostCompanyAccessText(*lost), 4000);
}

} // namespace auth
