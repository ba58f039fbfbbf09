/*
 * Declares a page whose state falls into two parts: what the user chose (search text, platform,
 * app version, recency) and what the last good reply brought (summary, rows, total, page number).
 * A load reads the first part and replaces the second, so a filter method only has to change a
 * choice and start a load. The loading flag and the header and footer columns come from the base
 * class.
 */
#pragma once
// The device installations report: summary cards and count chips that filter the list, a search
// field that reloads 300 ms after the last change, and the rows fifty to a page.
#include "core/one_shot_timer.h"
#include "platform_admin/admin_list_page.h"
#include "platform_admin/device_installations_api.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace api { class ApiClient; }

namespace platform_admin {

// The page keeps both references, so the session and the client must outlive it.
struct DeviceInstallationsServices {
    const auth::SessionState &session;
    api::ApiClient &client;
    timing::TimerFactory timers = {};  // the search pause; empty: Qt timers
};

class DeviceInstallationsPage : public AdminListPage {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "device-installations-page";
    static constexpr char kTitle[] = "device-installations-title";
    static constexpr char kRefresh[] = "device-installations-refresh";
    static constexpr char kNoAccess[] = "device-installations-no-access";
    static constexpr char kEmpty[] = "device-installations-empty";
    static constexpr char kLoading[] = "device-installations-loading";
    static constexpr char kRowTitle[] = "device-installations-row-title";
    static constexpr char kRowSubtitle[] = "device-installations-row-subtitle";
    static constexpr char kSearch[] = "device-installations-search";
    static constexpr char kTotalCard[] = "device-installations-total";
    static constexpr char kNew24hCard[] = "device-installations-new-24h";
    static constexpr char kNew7dCard[] = "device-installations-new-7d";
    // Shared by all chips of the platform group, as the next key is by the version chips; only the
    // text tells one chip from another.
    static constexpr char kPlatformChip[] = "device-installations-platform-chip";
    static constexpr char kVersionChip[] = "device-installations-version-chip";
    static constexpr char kPaging[] = "device-installations-paging";
    static constexpr char kPrevious[] = "device-installations-previous";
    static constexpr char kNext[] = "device-installations-next";
    static constexpr char kPageText[] = "device-installations-page-text";
    static constexpr int kSearchPauseMs = 300;

    explicit DeviceInstallationsPage(DeviceInstallationsServices services, QWidget *parent = nullptr);

    // The page named by the last good reply, or 1 before there is one; a requested page shows here
    // only once its reply is in.
    qint64 page() const { return m_page; }
    qint64 total() const { return m_total; }
    const std::optional<QString> &platformFilter() const { return m_platformFilter; }
    const std::optional<QString> &newWithinFilter() const { return m_newWithinFilter; }
    // Without a page number it loads the current page again, with the filters as they stand.
    QCoro::Task<void> loadDeviceInstallations(std::optional<qint64> page = std::nullopt);
    void toggleNewWithinFilter(const QString &value);
    void choosePlatform(const QString &name, bool selected);
    void chooseAppVersion(const QString &name, bool selected);
    void clearDeviceFilters();

protected:
    QCoro::Task<void> reloadList() override { return loadDeviceInstallations(); }
    // Entries that are not objects count here and in rowCount(), although buildRow() gives no
    // widget for them.
    bool hasRows() const override { return !m_rows.isEmpty(); }
    int rowCount() const override { return int(m_rows.size()); }
    QWidget *buildRow(int row, QWidget *parent) override;
    bool ringWhileLoading() const override { return false; }
    QString titleText(const l10n::AppLocalizations &l) const override;
    QString emptyText(const l10n::AppLocalizations &l) const override;
    void retranslate() override;

private:
    void onDeviceSearchChanged();
    void reloadFirstPage();
    void rebuildAll();
    void rebuildSummary();
    void syncPaging();

    DeviceInstallationsServices m_services;
    std::unique_ptr<timing::OneShotTimer> m_debounce;
    DeviceInstallationRows m_rows;
    qint64 m_page = 1;
    // Matches over all pages, not the number of rows held; syncPaging() compares it with the page
    // size.
    qint64 m_total = 0;
    // While this is unset the box with the cards and chips is hidden.
    std::optional<DeviceInstallationsSummary> m_summary;
    // Unset means no filter and is sent as an empty value, which the query leaves out. The three
    // filters combine with each other and with the search text.
    std::optional<QString> m_platformFilter;
    std::optional<QString> m_appVersionFilter;
    std::optional<QString> m_newWithinFilter;
    // True only while clearDeviceFilters() empties the search field, so that this change starts no
    // pause of its own.
    bool m_suppressSearchReload = false;
    QWidget *m_summaryBox = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_clearSearch = nullptr;
    QWidget *m_paging = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_pageText = nullptr;
};

} // namespace platform_admin
