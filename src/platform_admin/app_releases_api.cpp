/*
 * Turns release and company replies into records, and a filled-in form back into a request body.
 * On the way in, readAppRelease builds one record holding both the texts a card shows and the
 * values the form starts from; rows stay as JSON until AppReleaseRows::at asks for one. On the way
 * out, a form passes the field checks and checkWebsiteRelease, then appReleaseBody normalises it
 * for createAppRelease or updateAppRelease. The body builder replaces an unreadable number with 0,
 * so the checks have to run first.
 */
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

// Compared trimmed and lower-cased, so " Website " counts; appReleaseBody sends the channel
// normalised in the same way, so the check and the request agree.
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

// Uses the same parser as appReleaseBody, so a text that passes here is sent as the number it was
// checked as.
AppReleaseFieldError validateBuildNumber(const QString &text)
{
    return adminParseWholeNumber(text) ? AppReleaseFieldError::None : AppReleaseFieldError::BuildNumber;
}

AppReleaseWebsiteError checkWebsiteRelease(const AppReleaseForm &form)
{
    if (!appReleasesIsWebsite(form))
        return AppReleaseWebsiteError::None;
    // Matched against trimmed, lower-cased text, so upper-case digits pass and no trailing line
    // break can slip in before the end anchor.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(form.checksum.trimmed().toLower()).hasMatch())
        return AppReleaseWebsiteError::Checksum;
    const QUrl url(form.downloadUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return AppReleaseWebsiteError::DownloadUrl;
    return AppReleaseWebsiteError::None;
}

namespace {

// The release must not be null, as it is dereferenced without a check. Texts are kept as stored;
// normalising waits until appReleaseBody.
AppReleaseForm appReleaseFormOf(const json::Object *release)
{
    AppReleaseForm form;
    // An absent member, a JSON null and a value without a text form all give the fallback; for
    // platform, channel and minimum build that is the default of a new form.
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

} // namespace

AppRelease readAppRelease(const json::Object &release)
{
    AppRelease r;
    r.id = adminWholeNumber(release, "id");
    r.idText = json::memberText(release, "id");
    r.status = json::memberText(release, "status");
    r.companyName = json::memberText(release, "company_name");
    r.platform = json::memberText(release, "platform");
    r.channel = json::memberText(release, "distribution_channel");
    r.version = json::memberText(release, "version_name");
    r.buildNumber = json::memberText(release, "build_number");
    r.minimumBuild = json::memberText(release, "minimum_build_number");
    r.mandatory = adminIsTrue(release, "mandatory");
    r.companyId = adminWholeNumber(release, "tenant_id");
    r.form = appReleaseFormOf(&release);
    // Kept as encoded JSON, whatever its type, so that an edit can send back the same value; it
    // stays empty when the member is absent.
    if (const json::Value *releasedAt = json::find(release, QStringLiteral("released_at")))
        r.releasedAtJson = json::encodeText(*releasedAt).toUtf8();
    return r;
}

qint64 appReleaseId(const AppRelease &release)
{
    if (release.id)
        return *release.id;
    throw std::runtime_error("An administration record without a numeric id");
}

qsizetype AppReleaseRows::size() const { return m_rows ? qsizetype(m_rows->size()) : 0; }

// The index must be below size(): a default-constructed list holds no array, which size() reports
// as 0 but this call would dereference.
AppRelease AppReleaseRows::at(qsizetype index) const { return readAppRelease((*m_rows)[size_t(index)].as_object()); }

QList<AppReleaseCompanyItem> appReleaseCompanyItems(const QList<AppReleaseCompany> &companies, const AppRelease *release)
{
    // Item 0 has no id and no label; the dialog fills in its text and selects it by default, so it
    // has to stay first.
    QList<AppReleaseCompanyItem> items{{std::nullopt, QString()}};
    const std::optional<qint64> initial = release ? release->companyId : std::nullopt;
    bool listed = false;
    for (const AppReleaseCompany &company : companies) {
        listed = listed || (initial && *initial == company.id);
        items.append({company.id, company.name});
    }
    // With companies 3 and 5 listed and a release of company 9 without a name, the items are the
    // blank one, 3, 5 and "#9". Without the extra item, saving an edit would drop the release's
    // company.
    if (initial && !listed) {
        const QString name = release->companyName;
        items.append({initial, name.isEmpty() ? QStringLiteral("#") + QString::number(*initial) : name});
    }
    return items;
}

QStringList appReleasePlatformItems(const AppRelease *release)
{
    QStringList items = appReleasePlatforms();
    const QString stored = release ? release->platform : QString();
    if (!stored.isEmpty() && !items.contains(stored))
        items.append(stored);
    return items;
}

json::Object appReleaseBody(const AppReleaseForm &form, const AppRelease *release, bool clone)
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
    // A blank note is left out, so clearing the "ms" text in an edit drops that key; four blank
    // notes send an empty object.
    for (int i = 0; i < 4; ++i)
        if (const QString note = form.notes[i].trimmed(); !note.isEmpty())
            notes[kAppReleaseNoteLanguages[i]] = json::str(note);
    body["release_notes"] = std::move(notes);
    // A clone passes its source release too, yet counts as new: it starts as a draft and must not
    // take over the source's release time.
    const bool editing = release && !clone;
    const bool releasedAt = editing && !release->releasedAtJson.isEmpty();
    body["released_at"] = releasedAt ? json::decode(release->releasedAtJson) : json::Value(nullptr);
    if (!editing)
        body["status"] = "DRAFT";
    return body;
}

QString appReleaseCardTitle(const AppRelease &release, const QString &ourOwnApps)
{
    const QString dot = QStringLiteral(" · ");
    return (release.companyName.isEmpty() ? ourOwnApps : release.companyName) + dot + release.platform + dot + release.channel + dot
           + release.version + QStringLiteral(" (#") + release.buildNumber + QLatin1Char(')');
}

QCoro::Task<AppReleaseRows> fetchAdminAppReleases(api::ApiClient &client)
{
    api::Call call;
    call.path = kAppReleasesPath;
    json::Array fetched = co_await client.fetchList(std::move(call));
    // One wrong entry fails the whole load, because AppReleaseRows::at later takes each entry as
    // an object without asking.
    for (const json::Value &item : fetched) {
        if (!item.is_object())
            throw std::runtime_error("Application release that is not an object");
    }
    co_return AppReleaseRows(std::make_shared<const json::Array>(std::move(fetched)));
}

QCoro::Task<QList<AppReleaseCompany>> fetchAdminCompanies(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/admin/companies");
    const net::HttpReply reply = co_await client.send(std::move(call));
    QList<AppReleaseCompany> rows;
    std::optional<json::Value> decoded = json::tryDecode(reply.body);
    if (decoded && decoded->is_array())
        for (const json::Value &item : decoded->as_array()) {
            if (!item.is_object())
                continue;
            // An id in quotes, such as "7", is not a number and keeps the company out of the list.
            const json::Value *id = json::find(item.as_object(), QStringLiteral("id"));
            if (!id || !id->is_number())
                continue;
            rows.append({json::coerceInt(id).value_or(0), json::memberText(item.as_object(), "name")});
        }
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

// The status goes out exactly as given, to /admin/app-releases/42/status for id 42; the other
// fields of the release are not part of the body.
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
