#pragma once
// "Dashboard widgets": the page where users tick the sections their dashboard shows. It offers the
// sections the access policy allows (MACD Shadow Books only to administrators and
// sub-administrators), keeps saved ids it does not offer, and saves "dashboard_sections" on every
// toggle. Trends Info and MACD Shadow Books stay ticked.
#include "ui/screen.h"

#include <QSet>
#include <QStringList>

#include <map>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace auth { class SessionState; }
namespace ui { class LoadingState; }

namespace dashboard {

class WidgetAccessPolicy;

inline constexpr char kDashboardSectionsPref[] = "dashboard_sections";
inline constexpr char kMarketForecastIntroducedPref[] = "market_forecast_summary_introduced";

// The sections the page may offer, in canonical order.
const QStringList &canonicalDashboardSections();
// A saved id of an earlier version mapped to today's section (open_trades -> trends_info, ...).
QString mapLegacySectionId(const QString &id);
// The canonical list filtered by the policy, MACD Shadow Books only for those who may see it.
QStringList dashboardSectionsFiltered(const auth::SessionState &session, const WidgetAccessPolicy &policy);

class DashboardWidgetsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "dashboard-widgets-title";
    static constexpr char kLoading[] = "dashboard-widgets-loading";
    // "dashboard-widget-toggle:" + the section id.
    static QString toggleKey(const QString &section);

    DashboardWidgetsScreen(const auth::SessionState &session, const WidgetAccessPolicy &policy, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const QSet<QString> &visibleSections() const { return m_visible; }
    const QSet<QString> &preservedSections() const { return m_preserved; }

    // Reads the saved list (absent: every offered section), adds Market Forecast once per device,
    // and shows the rows.
    void load();
    // Ignored for Trends Info and MACD Shadow Books; otherwise ticks or unticks and saves.
    void toggleDashboardSection(const QString &id, bool ticked);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void buildRows();
    void save();

    const auth::SessionState &m_session;
    const WidgetAccessPolicy &m_policy;
    bool m_loading = true;
    bool m_loadStarted = false;
    QSet<QString> m_visible;
    QSet<QString> m_preserved;
    QLabel *m_title;
    ui::LoadingState *m_spinner;
    QWidget *m_rowsArea;
    QVBoxLayout *m_rows;
    std::map<QString, QCheckBox *> m_boxes;
    std::map<QString, QLabel *> m_icons;
};

} // namespace dashboard
