#pragma once
// The application releases page: every release the backend returns, in reply order, with an add
// button and a five-entry menu per card (edit, clone, enable, disable, supersede). Each load reads
// the releases, then the companies the release form offers (a failed company list is silent).
#include "platform_admin/app_releases_types.h"
#include "platform_admin/admin_list_page.h"
#include "ui/dialogs.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace api { class ApiClient; }

namespace platform_admin {

struct AppReleasesServices {
    const auth::SessionState &session;
    api::ApiClient &client;
};

class AppReleasesPage : public AdminListPage {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "app-releases-page";
    static constexpr char kTitle[] = "app-releases-title";
    static constexpr char kRefresh[] = "app-releases-refresh";
    static constexpr char kAdd[] = "app-releases-add";
    static constexpr char kNoAccess[] = "app-releases-no-access";
    static constexpr char kEmpty[] = "app-releases-empty";
    static constexpr char kLoading[] = "app-releases-loading";
    static constexpr char kRowTitle[] = "app-releases-row-title";
    static constexpr char kRowSubtitle[] = "app-releases-row-subtitle";
    static constexpr char kRowMenu[] = "app-releases-row-menu";

    explicit AppReleasesPage(AppReleasesServices services, QWidget *parent = nullptr);

    const AppReleaseRows &releases() const { return m_releases; }
    const QList<AppReleaseCompany> &companies() const { return m_companies; }
    QCoro::Task<void> loadAppReleases();
    QCoro::Task<void> changeAppReleaseStatus(AppRelease release, QString status);
    QCoro::Task<void> openAppReleaseForm(std::optional<AppRelease> release, bool clone = false);
    // The card menu's entries, in order: value, text and key.
    QList<ui::MenuItem> menuItems(const AppRelease &release) const;

protected:
    QCoro::Task<void> reloadList() override { return loadAppReleases(); }
    QCoro::Task<void> addEntry() override { return openAppReleaseForm(std::nullopt); }
    bool hasRows() const override { return !m_releases.isEmpty(); }
    int rowCount() const override { return int(m_releases.size()); }
    QWidget *buildRow(int row, QWidget *parent) override;
    QString titleText(const l10n::AppLocalizations &l) const override;
    QString addText(const l10n::AppLocalizations &l) const override;
    QString emptyText(const l10n::AppLocalizations &l) const override;

private:
    QCoro::Task<void> openRowMenu(QToolButton *anchor, AppRelease release);

    AppReleasesServices m_services;
    AppReleaseRows m_releases;
    QList<AppReleaseCompany> m_companies;
};

} // namespace platform_admin
