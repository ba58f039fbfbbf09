#include "platform_admin/app_releases_api.h"

#include "api/api_client.h"
#include "core/http.h"
#include "core/json_coercion.h"
#include "platform_admin/admin_records.h"

#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace platform_admin {
namespace {

const QString kAppReleasesPath = QStringLiteral("/admin/app-releases");

bool appReleasesIsWebsite(const AppReleaseForm &form)
{
    return form.channel.trimmed().toLower() == QLatin1String("website");
}

} // namespace

QStringList appReleasePlatforms()
{
    return {QStringLiteral("android"), QStringLiteral("ios"),   QStringLiteral("windows"),
            QStringLiteral("macos"),   QStringLiteral("linux"), QStringLiteral("web")};
}

AppReleaseFieldError validateAppReleaseRequired(const QString &text)
{
    return text.trimmed().isEmpty() ? AppReleaseFieldError::Required : AppReleaseFieldError::None;
}

AppReleaseFieldError validateBuildNumber(const QString &text)
{
    return adminParseWholeNumber(text) ? AppReleaseFieldError::None : AppReleaseFieldError::BuildNumber;
}

AppReleaseWebsiteError checkWebsiteRelease(const AppReleaseForm &form)
{
    if (!appReleasesIsWebsite(form))
        return AppReleaseWebsiteError::None;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(form.checksum.trimmed().toLower()).hasMatch())
        return AppReleaseWebsiteError::Checksum;
    const QUrl url(form.downloadUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return AppReleaseWebsiteError::DownloadUrl;
    return AppReleaseWebsiteError::None;
}

AppReleaseForm appReleaseFormFor(const json::Object *release)
{
    AppReleaseForm form;
    if (!release)
        return form;
    const auto orDefault = [release](const char *key, const QString &fallback) {
        const json::Value *v = json::find(*release, QString::fromLatin1(key));
        return v && !v->is_null() ? json::textOf(v).value_or(fallback) : fallback;
    };
    form.companyId = adminWholeNumber(*release, "tenant_id");
    form.platform = orDefault("platform", form.platform);
    form.channel = orDefault("distribution_channel", form.channel);
    form.version = orDefault("version_name", QString());
    form.buildNumber = orDefault("build_number", QString());
    form.minimumBuild = orDefault("minimum_build_number", form.minimumBuild);
    form.mandatory = adminIsTrue(*release, "mandatory");
    form.downloadUrl = orDefault("download_url", QString());
    form.checksum = orDefault("sha256_checksum", QString());
    if (const json::Object *notes = json::object(json::find(*release, QStringLiteral("release_notes"))))
        for (int i = 0; i < 4; ++i)
            form.notes[i] = json::memberText(*notes, kAppReleaseNoteLanguages[i]);
    return form;
}

QList<AppReleaseCompanyItem> appReleaseCompanyItems(const QList<json::Object> &companies, const json::Object *release)
{
    QList<AppReleaseCompanyItem> items{{std::nullopt, QString()}};
    const std::optional<qint64> initial = release ? adminWholeNumber(*release, "tenant_id") : std::nullopt;
    bool listed = false;
    for (const json::Object &company : companies) {
        const json::Value *id = json::find(company, QStringLiteral("id"));
        if (!id || !id->is_number())
            continue;
        const qint64 value = json::coerceInt(id).value_or(0);
        listed = listed || (initial && *initial == value);
        items.append({value, json::memberText(company, "name")});
    }
    if (initial && !listed) {
        const QString name = json::memberText(*release, "company_name");
        items.append({initial, name.isEmpty() ? QStringLiteral("#") + QString::number(*initial) : name});
    }
    return items;
}

QStringList appReleasePlatformItems(const json::Object *release)
{
    QStringList items = appReleasePlatforms();
    const QString stored = release ? json::memberText(*release, "platform") : QString();
    if (!stored.isEmpty() && !items.contains(stored))
        items.append(stored);
    return items;
}

json::Object appReleaseBody(const AppReleaseForm &form, const json::Object *release, bool clone)
{
    json::Object body;
    body["tenant_id"] = form.companyId ? json::Value(*form.companyId) : json::Value(nullptr);
    body["platform"] = json::str(form.platform);
    body["distribution_channel"] = json::str(form.channel.trimmed().toLower());
    body["version_name"] = json::str(form.version.trimmed());
    body["build_number"] = adminParseWholeNumber(form.buildNumber).value_or(0);
    body["minimum_build_number"] = adminParseWholeNumber(form.minimumBuild).value_or(0);
    body["mandatory"] = form.mandatory;
    body["download_url"] = json::str(form.downloadUrl.trimmed());
    const QString checksum = form.checksum.trimmed().toLower();
    body["sha256_checksum"] = checksum.isEmpty() ? json::Value(nullptr) : json::str(checksum);
    json::Object notes;
    for (int i = 0; i < 4; ++i)
        if (const QString note = form.notes[i].trimmed(); !note.isEmpty())
            notes[kAppReleaseNoteLanguages[i]] = json::str(note);
    body["release_notes"] = std::move(notes);
    const bool editing = release && !clone;
    const json::Value *releasedAt = editing ? json::find(*release, QStringLiteral("released_at")) : nullptr;
    body["released_at"] = releasedAt ? *releasedAt : json::Value(nullptr);
    if (!editing)
        body["status"] = "DRAFT";
    return body;
}

QString appReleaseCardTitle(const json::Object &release, const QString &ourOwnApps)
{
    const QString company = json::memberText(release, "company_name");
    const QString dot = QStringLiteral(" · ");
    return (company.isEmpty() ? ourOwnApps : company) + dot + json::memberText(release, "platform") + dot
           + json::memberText(release, "distribution_channel") + dot + json::memberText(release, "version_name") + QStringLiteral(" (#")
           + json::memberText(release, "build_number") + QLatin1Char(')');
}

QCoro::Task<QList<json::Object>> fetchAdminAppReleases(api::ApiClient &client)
{
    api::Call call;
    call.path = kAppReleasesPath;
    json::Array list = co_await client.fetchList(std::move(call));
    // Moved out of the decoded reply, not copied.
    QList<json::Object> rows;
    rows.reserve(qsizetype(list.size()));
    for (json::Value &item : list) {
        if (!item.is_object())
            throw std::runtime_error("Application release that is not an object");
        rows.append(std::move(item.as_object()));
    }
    co_return rows;
}

QCoro::Task<QList<json::Object>> fetchAdminCompanies(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/admin/companies");
    const net::HttpReply reply = co_await client.send(std::move(call));
    QList<json::Object> rows;
    std::optional<json::Value> decoded = json::tryDecode(reply.body);
    if (decoded && decoded->is_array())
        for (json::Value &item : decoded->as_array())
            if (item.is_object())
                rows.append(std::move(item.as_object()));
    co_return rows;
}

QCoro::Task<void> createAppRelease(api::ApiClient &client, json::Object body)
{
    api::Call call;
    call.method = "POST";
    call.path = kAppReleasesPath;
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

QCoro::Task<void> updateAppRelease(api::ApiClient &client, qint64 id, json::Object body)
{
    api::Call call;
    call.method = "PUT";
    call.path = kAppReleasesPath + QLatin1Char('/') + api::segment(id);
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

QCoro::Task<void> setAppReleaseStatus(api::ApiClient &client, qint64 id, QString status)
{
    api::Call call;
    call.method = "PUT";
    call.path = kAppReleasesPath + QLatin1Char('/') + api::segment(id) + QStringLiteral("/status");
    json::Object body;
    body["status"] = json::str(status);
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

} // namespace platform_admin
