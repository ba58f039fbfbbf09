#pragma once
// The administration menus: SystemsHub (role-gated rows for platform administrators and
// sub-administrators) and the two hubs it opens, ReportingHub and MacdSettingsHub. Each row pushes
// its screen as a page on the hub's navigator; the hubs send no requests.
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }

namespace shell {

using CatalogueText = std::function<QString(const l10n::AppLocalizations &)>;

struct HubRow {
    QString icon;
    CatalogueText title;
    CatalogueText subtitle;  // empty: none
    QString key;             // empty: none
    std::function<QWidget *()> open;
    // Runs instead of pushing a page when set (a flow with its own dialogs).
    std::function<void()> run = {};
    // A destructive action: in the error colour, without chevron.
    bool danger = false;
    // A divider line above the row.
    bool dividerBefore = false;
    // A short text at the end of the row, before the chevron (empty: none).
    CatalogueText badge = {};
    // The row opens a section with this title, shown in upper case above it (empty: none).
    CatalogueText section = {};
};

// A titled page with a list of rows (icon, title, optional subtitle, chevron).
class HubScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "hub-title";
    static constexpr char kRowTitle[] = "hub-row-title";
    static constexpr char kNoAccess[] = "hub-no-access";
    static constexpr char kRowBadge[] = "hub-row-badge";
    static constexpr char kSectionTitle[] = "hub-section-title";

    HubScreen(const char *screenName, CatalogueText title, QWidget *parent = nullptr);
    // The titles of the rows shown, in order.
    QStringList rowTitles() const;
    // The section titles shown, in order.
    QStringList sectionTitles() const;

protected:
    // Rebuilds the rows; the keyboard focus stays on the row of the same key.
    void setRows(QList<HubRow> rows);
    // A widget above the rows (the hub owns it); null removes the one there.
    void setHeader(QWidget *header);
    // Pushes `page` on the hub's navigator as a row does; pageClosed() follows when it is closed.
    void pushPage(QWidget *page);
    // A page that a row pushed was closed (called while the hub lives).
    virtual void pageClosed() {}
    // Starts a row's flow; a second tap while one runs (its dialog not shown yet) is ignored.
    void runFlow(std::function<QCoro::Task<void>()> flow, const char *failurePrefix);
    // Shows `text` centred instead of the rows.
    void setMessage(CatalogueText text);
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    QCoro::Task<void> followPage(QWidget *page, QString openerKey);

    CatalogueText m_titleText;
    QList<HubRow> m_rows;
    bool m_flowRunning = false;
    CatalogueText m_message;
    QLabel *m_title = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QVBoxLayout *m_headerColumn = nullptr;
    QWidget *m_header = nullptr;
};

// The administration pages the root builds from its context; a row whose page is empty opens
// nothing.
struct AdminPageFactories {
    std::function<QWidget *()> apiServers;
    std::function<QWidget *()> appReleases;
    std::function<QWidget *()> summaryRankings;
    std::function<QWidget *()> deviceInstallations;  // the Reporting hub's
    std::function<QWidget *()> macdPresets;          // the MACD settings hub's
    std::function<QWidget *()> auditTrail;
    std::function<QWidget *()> forecastRegistry;
    std::function<QWidget *()> priceOiThresholds;
};

class SystemsHub : public HubScreen {
    Q_OBJECT
public:
    static constexpr char kDashboardDisplay[] = "systems-dashboard-display";
    static constexpr char kForecastRegistry[] = "systems-forecast-registry";
    static constexpr char kPriceOi[] = "systems-price-oi";

    // `alertControls` makes the workspace's Alert Controls page that the MACD settings hub opens.
    SystemsHub(const auth::SessionState &session, std::function<QWidget *()> alertControls,
               AdminPageFactories pages = {}, QWidget *parent = nullptr);

private:
    // Shows the rows for the session's role; the rows stay while the role stays (the session
    // changes often, and a row made again between a press and its release would lose the click).
    void follow();
    const auth::SessionState &m_session;
    // The role the rows were made for: 0 none, 1 sub-administrator, 2 administrator; -1 none yet.
    int m_shownRole = -1;
    std::function<QWidget *()> m_alertControls;
    AdminPageFactories m_pages;
};

class ReportingHub : public HubScreen {
    Q_OBJECT
public:
    explicit ReportingHub(AdminPageFactories pages = {}, QWidget *parent = nullptr);
};

class MacdSettingsHub : public HubScreen {
    Q_OBJECT
public:
    explicit MacdSettingsHub(std::function<QWidget *()> alertControls, AdminPageFactories pages = {},
                             QWidget *parent = nullptr);
};

} // namespace shell
