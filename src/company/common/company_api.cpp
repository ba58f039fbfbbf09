/*
 * Builds the requests for the /company/ endpoints and hands them to the client held by reference,
 * which must outlive the calls still running. Most methods do the same three things: put their
 * arguments into a JSON body or a path, wrap that in an api::Call, and pass on the object the
 * client gives back. The two list readers take the reply apart themselves, and the preview returns
 * raw bytes. Later methods get their call from companyCall or documentDesignCall, while earlier
 * ones fill it in place. The class keeps nothing between calls, so no method here depends on
 * another having run first.
 */
#include "company/common/company_api.h"

#include "api/api_client.h"
#include "api/response_decoding.h"
#include "core/json_coercion.h"

#include <stdexcept>

namespace company {

// Builds the filter pairs apart from the request, so the rules on what is left out sit in one
// place. Page 2 with the search " ann " and no role gives page=2, page_size=10, search=ann,
// member_status=CURRENT when the other fields keep their defaults.
QList<QPair<QString, QString>> membersQueryPairs(const MembersQuery &query)
{
    QList<QPair<QString, QString>> pairs;
    pairs.append({QStringLiteral("page"), QString::number(query.page)});
    pairs.append({QStringLiteral("page_size"), QString::number(query.pageSize)});
    // Trimming comes before the empty test, so a search of spaces alone counts as no search and
    // sends no pair.
    const QString search = query.search.trimmed();
    if (!search.isEmpty())
        pairs.append({QStringLiteral("search"), search});
    // A role that is set but empty is treated like one that is not set. Unlike the search, it is
    // not trimmed.
    if (query.role && !query.role->isEmpty())
        pairs.append({QStringLiteral("role"), *query.role});
    pairs.append({QStringLiteral("member_status"), query.memberStatus});
    return pairs;
}

// Puts at most one proof beside the target id. The password is looked at first, so when both are
// filled only the password goes out.
json::Object ownershipTransferBody(qint64 targetUserId, const IdentityProof &proof)
{
    json::Object body;
    body["target_user_id"] = targetUserId;
    // An empty password falls through to the token instead of being sent. If neither holds text,
    // the body has just the target id.
    if (proof.password && !proof.password->isEmpty())
        body["password"] = json::str(*proof.password);
    else if (proof.reauthToken && !proof.reauthToken->isEmpty())
        body["reauth_token"] = json::str(*proof.reauthToken);
    return body;
}

QCoro::Task<json::Object> CompanyApi::fetchSetupStatus()
{
    // No method is set, so this read relies on the default of api::Call, as do the other reads
    // that fill their call in place. Calls that change something name their method.
    api::Call call;
    call.path = QStringLiteral("/company/setup-status");
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyApi::fetchSmcSetup()
{
    api::Call call;
    call.path = QStringLiteral("/company/smc-setup");
    co_return co_await m_client.fetchObject(std::move(call));
}

// The settings are taken by value and moved into the body. They go out as the whole body, with no
// key wrapped around them.
QCoro::Task<json::Object> CompanyApi::saveSmcSetup(json::Object settings)
{
    api::Call call;
    call.method = "PUT";
    call.path = QStringLiteral("/company/smc-setup");
    call.body = json::Value(std::move(settings));
    co_return co_await m_client.fetchObject(std::move(call));
}

// The query is a value, not a reference, because a coroutine can still be running after the
// caller's own object is gone.
QCoro::Task<json::Object> CompanyApi::fetchMembersPage(MembersQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/company/members");
    call.query = membersQueryPairs(query);
    co_return co_await m_client.fetchObject(std::move(call));
}

// Sends just the fields that are given, so a member's role can change without touching the status.
// For user 7 with only a status, the path ends in /members/7 and the body has the single key
// "status". Both given are sent together, and neither gives an empty object.
QCoro::Task<json::Object> CompanyApi::updateMember(qint64 userId, std::optional<QString> role, std::optional<QString> status)
{
    json::Object body;
    // The test is for presence, not content: a role that is set but empty is still sent, unlike in
    // the members filter.
    if (role)
        body["role"] = json::str(*role);
    if (status)
        body["status"] = json::str(*status);
    api::Call call;
    call.method = "PATCH";
    call.path = QStringLiteral("/company/members/") + api::segment(userId);
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

// The reply is a list at its top level, so this goes through send and decodes the text itself
// instead of using fetchObject, which yields an object.
QCoro::Task<QList<json::Object>> CompanyApi::fetchInvitations()
{
    api::Call call;
    call.path = QStringLiteral("/company/invitations");
    const net::HttpReply reply = co_await m_client.send(std::move(call));
    json::Value value = co_await json::decodeInBackground(api::decodeResponseText(reply).toUtf8());
    // Moved out of the decoded reply, not copied.
    QList<json::Object> invitations;
    if (value.is_array()) {
        // The loop variable is a non-const reference because moving out of a const item would copy
        // it instead.
        for (json::Value &item : value.as_array()) {
            // Items of another type are dropped quietly: a reply of two objects with a number
            // between them gives two invitations in their order. fetchCoinRequests is stricter and
            // throws.
            if (item.is_object())
                invitations.append(std::move(item.as_object()));
        }
    }
    co_return invitations;
}

// The address and the role go out exactly as passed, with no trimming or check here, so the caller
// has to tidy typed text first.
QCoro::Task<json::Object> CompanyApi::createInvitation(QString email, QString role)
{
    json::Object body;
    body["email"] = json::str(email);
    body["role"] = json::str(role);
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/company/invitations");
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

// Uses perform because there is no result to hand back; the caller learns of success by the await
// finishing normally.
QCoro::Task<void> CompanyApi::deleteInvitation(qint64 invitationId)
{
    api::Call call;
    call.method = "DELETE";
    call.path = QStringLiteral("/company/invitations/") + api::segment(invitationId);
    co_await m_client.perform(std::move(call));
}

// The choice between password and token is left to ownershipTransferBody, so the rule for the
// proof stays in one place.
QCoro::Task<json::Object> CompanyApi::transferOwnership(qint64 targetUserId, IdentityProof proof)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/company/ownership-transfer");
    call.body = json::Value(ownershipTransferBody(targetUserId, proof));
    co_return co_await m_client.fetchObject(std::move(call));
}

// A note of " for May " is sent as "for May", and a note of spaces alone leaves the key out
// altogether. The symbol is not trimmed.
json::Object coinRequestBody(const QString &symbol, const QString &note)
{
    json::Object body;
    body["symbol"] = json::str(symbol);
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty())
        body["note"] = json::str(trimmed);
    return body;
}

namespace {

// Fills the method, path and optional body for the simpler calls below. The path is used as it
// stands, so callers must already have passed its variable parts through api::segment. Without a
// body argument the call keeps none.
api::Call companyCall(const char *method, QString path, std::optional<json::Value> body = std::nullopt)
{
    api::Call call;
    call.method = method;
    call.path = std::move(path);
    call.body = std::move(body);
    return call;
}

} // namespace

QCoro::Task<json::Object> CompanyApi::fetchRegistrationSettings()
{
    co_return co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/registration")));
}

QCoro::Task<json::Object> CompanyApi::saveRegistrationSettings(bool requiresApproval)
{
    json::Object body;
    body["requires_approval"] = requiresApproval;
    co_return co_await m_client.fetchObject(companyCall("PUT", QStringLiteral("/company/registration"), json::Value(std::move(body))));
}

// The decision is carried by the path, not by a body: user 42 with approve false posts to
// /company/registration/42/reject.
QCoro::Task<json::Object> CompanyApi::decideRegistration(qint64 userId, bool approve)
{
    const QString path = QStringLiteral("/company/registration/") + api::segment(userId) +
                         (approve ? QStringLiteral("/approve") : QStringLiteral("/reject"));
    co_return co_await m_client.fetchObject(companyCall("POST", path));
}

QCoro::Task<json::Object> CompanyApi::fetchCompanyGroups()
{
    co_return co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/groups")));
}

// One method both creates and updates, with the same three body fields either way. Group id 3
// gives PUT /company/groups/3, and no id gives POST /company/groups.
QCoro::Task<json::Object> CompanyApi::saveCompanyGroup(std::optional<qint64> groupId, QString name, qint64 coinLimit,
                                                       QString minTimeframe)
{
    json::Object body;
    body["name"] = json::str(name);
    body["coin_limit"] = coinLimit;
    body["min_timeframe"] = json::str(minTimeframe);
    // The optional is tested for presence, so an id of 0 would still mean an update. Both branches
    // leave the body out, and it is added once below.
    api::Call call = groupId ? companyCall("PUT", QStringLiteral("/company/groups/") + api::segment(*groupId))
                             : companyCall("POST", QStringLiteral("/company/groups"));
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyApi::deleteCompanyGroup(qint64 groupId)
{
    co_return co_await m_client.fetchObject(companyCall("DELETE", QStringLiteral("/company/groups/") + api::segment(groupId)));
}

QCoro::Task<json::Object> CompanyApi::fetchDashboardSettings()
{
    co_return co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/dashboard-settings")));
}

// The groups and the flag travel in one PUT, so a caller changing only the flag has to pass the
// groups as well.
QCoro::Task<json::Object> CompanyApi::updateDashboardSettings(json::Object groups, bool showLocked)
{
    json::Object body;
    body["groups"] = std::move(groups);
    body["show_locked"] = showLocked;
    co_return co_await m_client.fetchObject(
        companyCall("PUT", QStringLiteral("/company/dashboard-settings"), json::Value(std::move(body))));
}

QCoro::Task<json::Object> CompanyApi::fetchCompanyCoins()
{
    co_return co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/coins")));
}

QCoro::Task<json::Object> CompanyApi::fetchDefaultCoins()
{
    co_return co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/default-coins")));
}

// Sends the list as given, keeping its order and any duplicates. An empty list goes out as an
// empty array, not as a missing key.
QCoro::Task<json::Object> CompanyApi::putDefaultCoins(QStringList symbols)
{
    json::Array list;
    for (const QString &symbol : symbols)
        list.push_back(json::str(symbol));
    json::Object body;
    body["symbols"] = std::move(list);
    co_return co_await m_client.fetchObject(companyCall("PUT", QStringLiteral("/company/default-coins"), json::Value(std::move(body))));
}

QCoro::Task<json::Object> CompanyApi::putCoinMemberEnabled(QString symbol, bool enabled)
{
    json::Object body;
    body["enabled"] = enabled;
    // The symbol is text and could hold a slash, so it is encoded as one segment; joined in raw,
    // it could shift the path to another endpoint.
    co_return co_await m_client.fetchObject(companyCall(
        "PUT", QStringLiteral("/company/coins/") + api::segment(symbol) + QStringLiteral("/enabled"), json::Value(std::move(body))));
}

QCoro::Task<json::Object> CompanyApi::deleteCompanyCoin(QString symbol)
{
    co_return co_await m_client.fetchObject(companyCall("DELETE", QStringLiteral("/company/coins/") + api::segment(symbol)));
}

// Unwraps the array under "requests". A reply without that key, or with something other than an
// array there, gives an empty list and no error.
QCoro::Task<QList<json::Object>> CompanyApi::fetchCoinRequests()
{
    json::Object reply = co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/coin-requests")));
    QList<json::Object> requests;
    // The pointer leads into reply, which is why reply is not const and has to stay alive until
    // the objects are moved out.
    if (json::Value *list = reply.if_contains("requests"); list && list->is_array()) {
        for (json::Value &item : list->as_array()) {
            // One wrong item fails the whole call, and the requests gathered before it are
            // discarded with the local list.
            if (!item.is_object())
                throw std::runtime_error("A coin request is not an object");
            requests.append(std::move(item.as_object()));
        }
    }
    co_return requests;
}

QCoro::Task<json::Object> CompanyApi::createCoinRequest(QString symbol, QString note)
{
    co_return co_await m_client.fetchObject(
        companyCall("POST", QStringLiteral("/company/coin-requests"), json::Value(coinRequestBody(symbol, note))));
}

QCoro::Task<json::Object> CompanyApi::fetchAppStoreInfo()
{
    co_return co_await m_client.fetchObject(companyCall("GET", QStringLiteral("/company/app-store-info")));
}

// The listings object is placed in the body unchecked, next to the name, so its shape is up to the
// caller.
QCoro::Task<json::Object> CompanyApi::putAppStoreInfo(QString appName, json::Object listings)
{
    json::Object body;
    body["app_name"] = json::str(appName);
    body["listings"] = std::move(listings);
    api::Call call = companyCall("PUT", QStringLiteral("/company/app-store-info"));
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

namespace {

// A document design call: JSON both ways, the content type also on a call without a body.
api::Call documentDesignCall(const char *method, const QString &suffix, std::optional<json::Object> body = std::nullopt)
{
    api::Call call;
    call.method = method;
    // The suffix is empty for the design itself, or has to begin with a slash, since it is joined
    // on directly.
    call.path = QStringLiteral("/company/document-design") + suffix;
    // Only the branch without a body sets the header by hand; the other leaves the content type to
    // the client's handling of a body.
    if (body)
        call.body = json::Value(std::move(*body));
    else
        call.extraHeaders = {{QByteArray("Content-Type"), QByteArray("application/json")}};
    return call;
}

// The endpoints for saving expect the design under a "design" key, so it is wrapped here once for
// both.
json::Object documentDesignBody(json::Object design)
{
    json::Object body;
    body["design"] = json::Value(std::move(design));
    return body;
}

} // namespace

QCoro::Task<json::Object> CompanyApi::fetchDocumentDesign()
{
    co_return co_await m_client.fetchObject(documentDesignCall("GET", QString()));
}

// The flag picks the method and the path together: true posts to /publish, false puts to /draft.
// The design is moved in both branches, which works because only the chosen one is evaluated.
QCoro::Task<json::Object> CompanyApi::saveDocumentDesign(json::Object design, bool publish)
{
    api::Call call = publish ? documentDesignCall("POST", QStringLiteral("/publish"), documentDesignBody(std::move(design)))
                             : documentDesignCall("PUT", QStringLiteral("/draft"), documentDesignBody(std::move(design)));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyApi::resetDocumentDesign()
{
    co_return co_await m_client.fetchObject(documentDesignCall("POST", QStringLiteral("/reset")));
}

QCoro::Task<json::Object> CompanyApi::fetchDocumentDesignHistory()
{
    co_return co_await m_client.fetchObject(documentDesignCall("GET", QStringLiteral("/history")));
}

// Version 5 posts to /company/document-design/history/5/restore. The id alone names the version,
// so no body is sent.
QCoro::Task<json::Object> CompanyApi::restoreDocumentDesignVersion(qint64 versionId)
{
    co_return co_await m_client.fetchObject(
        documentDesignCall("POST", QStringLiteral("/history/") + api::segment(versionId) + QStringLiteral("/restore")));
}

// The design and the kind go in the body, while the time zone and locale go in the query. It asks
// for raw bytes because the answer is a file, not JSON.
QCoro::Task<QByteArray> CompanyApi::fetchDocumentPreview(json::Object design, QString kind, QString locale, QString timeZone)
{
    json::Object body;
    body["design"] = json::Value(std::move(design));
    body["kind"] = json::str(kind);
    api::Call call = documentDesignCall("POST", QStringLiteral("/preview"), std::move(body));
    call.query = {{QStringLiteral("timezone"), timeZone}, {QStringLiteral("locale"), locale}};
    const std::optional<QByteArray> bytes = co_await m_client.fetchBytes(std::move(call));
    // When the client gives no bytes the result is an empty array, so callers cannot tell that
    // apart from an empty file.
    co_return bytes.value_or(QByteArray());
}

} // namespace company
