#pragma once
// The records of the signed-in session (who is signed in, the workspace it works in, the
// workspaces the user belongs to) and the readers of the sign-in and workspace replies they come
// from: the one place those replies' JSON is read.
#include "core/json.h"

#include <QString>

#include <optional>

namespace auth {

inline constexpr char kPersonal[] = "PERSONAL";
inline constexpr char kCompany[] = "COMPANY";

// One workspace the user belongs to.
struct TenantMembership {
    qint64 id = 0;
    QString name;
    QString tenantType = QString::fromLatin1(kPersonal);
    QString role = QStringLiteral("MEMBER");
    std::optional<QString> corpId;
    // `company_only` when the reply holds a boolean: the account exists only for this company.
    std::optional<bool> companyOnly;

    bool operator==(const TenantMembership &) const = default;
};

// `id` must be a number (truncated); throws api::FormatError otherwise or for a non-object.
TenantMembership parseTenantMembership(const json::Value &value);
bool isCompanyMembership(const TenantMembership &membership);

// Who is signed in.
struct SessionProfile {
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> supportEmail;
    std::optional<QString> publicKey;
    bool isAdmin = false;
    bool isSubadmin = false;
    bool isActive = true;
    QString timezone = QStringLiteral("UTC");

    bool operator==(const SessionProfile &) const = default;
};

// The workspace the session works in.
struct Workspace {
    std::optional<qint64> tenantId;
    std::optional<QString> tenantName;
    QString tenantType = QString::fromLatin1(kPersonal);
    std::optional<QString> tenantRole;
    std::optional<QString> corpId;

    bool isCompany() const { return tenantType == QLatin1String(kCompany); }
    bool operator==(const Workspace &) const = default;
};

// The workspace fields of a sign-in reply: tenant_id (a number, truncated), tenant_name and
// corp_id (whitespace collapsed; blank: none), tenant_type (PERSONAL when absent) and tenant_role.
Workspace readSignInWorkspace(const json::Object &reply);

// A workspace reply ({tenant, access_token, public_key_expiry}).
struct WorkspaceReply {
    TenantMembership tenant;
    std::optional<QString> accessToken;  // a string only
    std::optional<qint64> expiry;        // seconds since the epoch
};
// Throws api::FormatError when `tenant` is missing, not an object or without a numeric id.
WorkspaceReply readWorkspaceReply(const json::Object &reply);

} // namespace auth
