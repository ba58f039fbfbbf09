#pragma once
// The application releases as the platform administrators maintain them: the calls under
// /admin/app-releases and /admin/companies, the card texts and the form's rules and request body.
#include "core/json.h"
#include "platform_admin/app_releases_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace api { class ApiClient; }

namespace platform_admin {

// The platforms of the Platform list, in order; each is its own label.
QStringList appReleasePlatforms();
inline const char *const kAppReleaseNoteLanguages[4] = {"en", "ms", "zh", "zh_Hant"};

// One item of the "App" list.
struct AppReleaseCompanyItem {
    std::optional<qint64> id;
    QString label;  // empty for "Our own apps": the dialog gives it in the current language
};

enum class AppReleaseFieldError { None, Required, BuildNumber };
AppReleaseFieldError validateAppReleaseRequired(const QString &text);
// The trimmed text must read as a whole number (a sign allowed).
AppReleaseFieldError validateBuildNumber(const QString &text);

// What the step before closing found wrong with a "website" release (channel compared trimmed
// and lower-cased): its checksum must be 64 hexadecimal digits after lower-casing, its download
// address https, as installed copies open nothing else. Other channels always pass.
enum class AppReleaseWebsiteError { None, Checksum, DownloadUrl };
AppReleaseWebsiteError checkWebsiteRelease(const AppReleaseForm &form);

// "Our own apps", the company rows with a numeric id in list order, then the release's own
// company when no row has its id (its `company_name`, else "#" and the id).
QList<AppReleaseCompanyItem> appReleaseCompanyItems(const QList<AppReleaseCompany> &companies,
                                                    const AppRelease *release);
// The six platforms, then a stored platform outside them, so that an edit keeps it.
QStringList appReleasePlatformItems(const AppRelease *release);
// The request body, keys in the backend's order: "DRAFT" and a null `released_at` for an add or a
// clone; an edit sends no status and the release's own `released_at`.
json::Object appReleaseBody(const AppReleaseForm &form, const AppRelease *release, bool clone);

// The card's title: company (else `ourOwnApps`) · platform · channel · version (#build).
QString appReleaseCardTitle(const AppRelease &release, const QString &ourOwnApps);

// The release's id; throws when it is not a whole number.
qint64 appReleaseId(const AppRelease &release);

// Throws when an entry is not an object.
QCoro::Task<AppReleaseRows> fetchAdminAppReleases(api::ApiClient &client);
// The objects of the reply list with a numeric id; any other reply gives an empty list.
QCoro::Task<QList<AppReleaseCompany>> fetchAdminCompanies(api::ApiClient &client);
QCoro::Task<void> createAppRelease(api::ApiClient &client, json::Object body);
QCoro::Task<void> updateAppRelease(api::ApiClient &client, qint64 id, json::Object body);
QCoro::Task<void> setAppReleaseStatus(api::ApiClient &client, qint64 id, QString status);

} // namespace platform_admin
