#pragma once
// The company administration calls (under /company/) on a backend client bound to the session:
// the setup status and SMC flag the hub reads, the members page, member changes, invitations and
// the ownership transfer. Every call carries the session's token, runs under the client's 15 s
// limit and accepts any status below 400.
#include "company/common/company_setup_status.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace api { class ApiClient; }

namespace company {

// One page of GET /company/members. `search` is sent trimmed and only when not empty, `role`
// only when set; `member_status` always.
struct MembersQuery {
    int page = 1;
    int pageSize = 10;
    QString search;
    std::optional<QString> role;
    QString memberStatus = QStringLiteral("CURRENT");
};

// The proof an irreversible change carries: the typed password or a fresh re-authentication
// token, never both and never an empty one.
struct IdentityProof {
    std::optional<QString> password;
    std::optional<QString> reauthToken;
};

class CompanyApi {
public:
    explicit CompanyApi(api::ApiClient &client) : m_client(client) {}

    api::ApiClient &client() const { return m_client; }

    // GET /company/setup-status (read by parseCompanySetupStatus).
    QCoro::Task<json::Object> fetchSetupStatus();
    // GET /company/smc-setup.
    QCoro::Task<json::Object> fetchSmcSetup();
    // PUT /company/smc-setup with the edited settings; answers like the GET.
    QCoro::Task<json::Object> saveSmcSetup(json::Object settings);

    // GET /company/members with page, page_size, search, role and member_status in that order.
    QCoro::Task<json::Object> fetchMembersPage(MembersQuery query);
    // PATCH /company/members/<id> with {role} or {status}, whichever is given.
    QCoro::Task<json::Object> updateMember(qint64 userId, std::optional<QString> role, std::optional<QString> status);

    // GET /company/invitations: the reply's objects; a reply that is not a list gives none.
    QCoro::Task<QList<json::Object>> fetchInvitations();
    // POST /company/invitations {email, role}: {invitation_url, email_delivery}.
    QCoro::Task<json::Object> createInvitation(QString email, QString role);
    // DELETE /company/invitations/<id>; the body is not read.
    QCoro::Task<void> deleteInvitation(qint64 invitationId);

    // POST /company/ownership-transfer {target_user_id (a number), password | reauth_token}.
    QCoro::Task<json::Object> transferOwnership(qint64 targetUserId, IdentityProof proof);

    // Sign-up approval: GET / PUT {requires_approval} /company/registration, and POST
    // /company/registration/<user id>/approve or /reject. Each returns the registration settings.
    QCoro::Task<json::Object> fetchRegistrationSettings();
    QCoro::Task<json::Object> saveRegistrationSettings(bool requiresApproval);
    QCoro::Task<json::Object> decideRegistration(qint64 userId, bool approve);

    // Member groups: GET /company/groups; POST {name, coin_limit, min_timeframe} without an id, PUT
    // /company/groups/<id> with one; DELETE /company/groups/<id>. Each returns the groups document.
    QCoro::Task<json::Object> fetchCompanyGroups();
    QCoro::Task<json::Object> saveCompanyGroup(std::optional<qint64> groupId, QString name, qint64 coinLimit,
                                               QString minTimeframe);
    QCoro::Task<json::Object> deleteCompanyGroup(qint64 groupId);

    // Each group's dashboard: GET / PUT {groups, show_locked} /company/dashboard-settings.
    QCoro::Task<json::Object> fetchDashboardSettings();
    QCoro::Task<json::Object> updateDashboardSettings(json::Object groups, bool showLocked);

    // The company app's store texts: GET / PUT {app_name, listings} /company/app-store-info; the PUT
    // returns the stored info.
    QCoro::Task<json::Object> fetchAppStoreInfo();
    QCoro::Task<json::Object> putAppStoreInfo(QString appName, json::Object listings);

    // Member coins: GET /company/coins, GET / PUT {symbols} /company/default-coins, PUT {enabled}
    // /company/coins/<symbol>/enabled, DELETE /company/coins/<symbol> (the symbol one encoded segment).
    QCoro::Task<json::Object> fetchCompanyCoins();
    QCoro::Task<json::Object> fetchDefaultCoins();
    QCoro::Task<json::Object> putDefaultCoins(QStringList symbols);
    QCoro::Task<json::Object> putCoinMemberEnabled(QString symbol, bool enabled);
    QCoro::Task<json::Object> deleteCompanyCoin(QString symbol);

    // Coin requests: GET /company/coin-requests (its `requests`; an item that is not an object
    // fails the call), POST {symbol, note only when not blank}.
    QCoro::Task<QList<json::Object>> fetchCoinRequests();
    QCoro::Task<json::Object> createCoinRequest(QString symbol, QString note);

    // The document design under /company/document-design: GET (the design itself), PUT /draft or
    // POST /publish with {design}, POST /reset, GET /history and POST /history/<id>/restore, each
    // with Content-Type application/json also without a body; each but the history returns the
    // design reply. The preview POSTs {design, kind} with the query timezone and locale and gives
    // the sample file's bytes as they came.
    QCoro::Task<json::Object> fetchDocumentDesign();
    QCoro::Task<json::Object> saveDocumentDesign(json::Object design, bool publish);
    QCoro::Task<json::Object> resetDocumentDesign();
    QCoro::Task<json::Object> fetchDocumentDesignHistory();
    QCoro::Task<json::Object> restoreDocumentDesignVersion(qint64 versionId);
    QCoro::Task<QByteArray> fetchDocumentPreview(json::Object design, QString kind, QString locale, QString timeZone);

private:
    api::ApiClient &m_client;
};

// The query pairs of a members page, in the order they are sent.
QList<QPair<QString, QString>> membersQueryPairs(const MembersQuery &query);
// The body of a transfer: a password or a token only when not empty.
json::Object ownershipTransferBody(qint64 targetUserId, const IdentityProof &proof);
// The body of a new coin request: the symbol, and the trimmed note only when not empty.
json::Object coinRequestBody(const QString &symbol, const QString &note);

// The setup status reply as read (company_setup_status.h).
CompanySetupStatus parseCompanySetupStatus(const json::Object &reply);

} // namespace company
