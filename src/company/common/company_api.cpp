#include "company/common/company_api.h"

#include "api/api_client.h"
#include "api/response_decoding.h"

namespace company {

QList<QPair<QString, QString>> membersQueryPairs(const MembersQuery &query)
{
    QList<QPair<QString, QString>> pairs;
    pairs.append({QStringLiteral("page"), QString::number(query.page)});
    pairs.append({QStringLiteral("page_size"), QString::number(query.pageSize)});
    const QString search = query.search.trimmed();
    if (!search.isEmpty())
        pairs.append({QStringLiteral("search"), search});
    if (query.role && !query.role->isEmpty())
        pairs.append({QStringLiteral("role"), *query.role});
    pairs.append({QStringLiteral("member_status"), query.memberStatus});
    return pairs;
}

json::Object ownershipTransferBody(qint64 targetUserId, const IdentityProof &proof)
{
    json::Object body;
    body["target_user_id"] = targetUserId;
    if (proof.password && !proof.password->isEmpty())
        body["password"] = json::str(*proof.password);
    else if (proof.reauthToken && !proof.reauthToken->isEmpty())
        body["reauth_token"] = json::str(*proof.reauthToken);
    return body;
}

QCoro::Task<json::Object> CompanyApi::fetchSetupStatus()
{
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

QCoro::Task<json::Object> CompanyApi::fetchMembersPage(MembersQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/company/members");
    call.query = membersQueryPairs(query);
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyApi::updateMember(qint64 userId, std::optional<QString> role, std::optional<QString> status)
{
    json::Object body;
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

QCoro::Task<QList<json::Object>> CompanyApi::fetchInvitations()
{
    api::Call call;
    call.path = QStringLiteral("/company/invitations");
    auto sending = m_client.send(std::move(call));
    const net::HttpReply reply = co_await std::move(sending);
    auto decoding = json::decodeInBackground(api::decodeResponseText(reply).toUtf8());
    const json::Value value = co_await std::move(decoding);
    QList<json::Object> invitations;
    if (value.is_array()) {
        for (const json::Value &item : value.as_array()) {
            if (item.is_object())
                invitations.append(item.as_object());
        }
    }
    co_return invitations;
}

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

QCoro::Task<void> CompanyApi::deleteInvitation(qint64 invitationId)
{
    api::Call call;
    call.method = "DELETE";
    call.path = QStringLiteral("/company/invitations/") + api::segment(invitationId);
    co_await m_client.perform(std::move(call));
}

QCoro::Task<json::Object> CompanyApi::transferOwnership(qint64 targetUserId, IdentityProof proof)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/company/ownership-transfer");
    call.body = json::Value(ownershipTransferBody(targetUserId, proof));
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace company
