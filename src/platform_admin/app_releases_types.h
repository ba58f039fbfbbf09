#pragma once
// The application releases and the companies they may belong to, as their page and form show
// them: read once per row when it is asked for (in app_releases_api.cpp).
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace boost::json { class array; class object; }

namespace platform_admin {

// The fields of the release form, as typed.
struct AppReleaseForm {
    std::optional<qint64> companyId;  // none: "Our own apps"
    QString platform = QStringLiteral("android");
    QString channel = QStringLiteral("website");
    QString version;
    QString buildNumber;
    QString minimumBuild = QStringLiteral("0");
    bool mandatory = false;
    QString downloadUrl;
    QString checksum;
    QString notes[4];  // en, ms, zh, zh_Hant
};

struct AppRelease {
    std::optional<qint64> id;     // a whole number; nothing otherwise (an action on it fails)
    QString idText;               // memberText, for the keys of its controls
    QString status, companyName, platform, channel, version, buildNumber, minimumBuild;  // memberText
    bool mandatory = false;       // only a JSON true
    std::optional<qint64> companyId;  // `tenant_id` as a whole number
    AppReleaseForm form;          // the form's values when the release is edited or cloned
    // `released_at` as it came (its JSON text), so that an edit sends it back unchanged; empty
    // when the member is absent.
    QByteArray releasedAtJson;
};
AppRelease readAppRelease(const boost::json::object &release);

// A company of the "App" list: the company rows with a numeric id, in list order.
struct AppReleaseCompany {
    qint64 id = 0;
    QString name;
};

// The list's releases as they arrived, each read into a record when it is asked for.
class AppReleaseRows {
public:
    AppReleaseRows() = default;
    // Every entry is an object (the list's reader checks).
    explicit AppReleaseRows(std::shared_ptr<const boost::json::array> rows) : m_rows(std::move(rows)) {}
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    AppRelease at(qsizetype index) const;

private:
    std::shared_ptr<const boost::json::array> m_rows;
};

} // namespace platform_admin
