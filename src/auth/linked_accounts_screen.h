#pragma once
// The Linked accounts page: the outside sign-in accounts (Google, Apple, Microsoft or any other
// provider the backend offers) connected to the signed-in account, each connected through the
// provider's page in the browser and disconnected after a confirmation. Administrators sign in
// with e-mail and password only and see just that note.
#include "core/json.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace api { class ApiClient; }

namespace auth {

class SessionState;

// POST /users/me/identities/complete {handoff_code, code_verifier}: the identities reply.
QCoro::Task<json::Object> completeIdentityLink(api::ApiClient &client, QString token, QString handoffCode,
                                               QString codeVerifier);
// DELETE /users/me/identities/<id>: the identities reply.
QCoro::Task<json::Object> deleteLinkedIdentity(api::ApiClient &client, qint64 id);

// The providers that get a row: the offered ones in the reply's order, then the linked ones that
// are no longer offered, in the order of the identities.
QStringList linkedAccountProviders(const json::Object &identities);

class LinkedAccountsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "linked-accounts-screen";
    static constexpr char kTitle[] = "linked-accounts-title";
    static constexpr char kIntro[] = "linked-accounts-intro";
    static constexpr char kAdminOnly[] = "linked-accounts-admin-only";
    static constexpr char kLoading[] = "linked-accounts-loading";
    static constexpr char kUnavailable[] = "linked-accounts-unavailable";
    static constexpr char kNoPassword[] = "linked-accounts-no-password";
    // A row, followed by the provider key.
    static constexpr char kRowPrefix[] = "linked-account:";
    static constexpr char kRowLabel[] = "linked-accounts-row-label";
    static constexpr char kRowStatus[] = "linked-accounts-row-status";
    static constexpr char kRowButton[] = "linked-accounts-row-button";
    static constexpr char kRowBusy[] = "linked-accounts-row-busy";
    // The disconnect confirmation.
    static constexpr char kDisconnectDialog[] = "linked-accounts-disconnect-dialog";
    static constexpr char kDisconnectCancel[] = "linked-accounts-disconnect-cancel";
    static constexpr char kDisconnectConfirm[] = "linked-accounts-disconnect-confirm";

    LinkedAccountsScreen(SessionState &session, api::ApiClient &client, QWidget *parent = nullptr);

    const std::optional<json::Object> &identities() const { return m_identities; }
    bool loadFailed() const { return m_loadFailed; }
    const std::optional<QString> &busyProvider() const { return m_busyProvider; }

    QCoro::Task<void> loadLinkedIdentities();
    QCoro::Task<void> linkProvider(QString provider);
    QCoro::Task<void> disconnectProvider(QString provider, qint64 id);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    void setBusyProvider(std::optional<QString> provider);
    void showMessage(const QString &text);
    QCoro::Task<bool> confirmDisconnect(QString label);

    SessionState &m_session;
    api::ApiClient &m_client;
    std::optional<json::Object> m_identities;
    bool m_loadFailed = false;
    std::optional<QString> m_busyProvider;
    QString m_focusRow;
    QLabel *m_title = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace auth
