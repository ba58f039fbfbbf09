#include "dashboard/dashboard_widgets_screen.h"

#include "dashboard/dashboard_sections.h"
#include "dashboard/role_gates.h"
#include "dashboard/widget_access_policy.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dashboard {

namespace widgets_screen_parts {
QString iconOf(const QString &id)
{
    using namespace section;
    static const QHash<QString, QString> icons{
        {sectionId(kMacdShadowBooks), QStringLiteral("compare_arrows")},
        {sectionId(kMarketForecast), QStringLiteral("online_prediction")},
        {sectionId(kTrendsInfo), QStringLiteral("table_chart")},
        {sectionId(kPriceOiAnalysis), QStringLiteral("query_stats")},
        {sectionId(kMarketPulse), QStringLiteral("public")},
        {sectionId(kTrendTracker), QStringLiteral("monitor_heart")},
        {sectionId(kMarketConfirmation), QStringLiteral("fact_check")},
        {sectionId(kStrategySignals), QStringLiteral("track_changes")},
        {sectionId(kScannerIntelligence), QStringLiteral("hub")},
        {sectionId(kPriceCandlestick), QStringLiteral("candlestick_chart")},
    };
    return icons.value(id, QStringLiteral("insights"));
}

bool isLockedOn(const QString &id)
{
    return id == QLatin1String(section::kTrendsInfo) || id == QLatin1String(section::kMacdShadowBooks);
}
} // namespace widgets_screen_parts

const QStringList &canonicalDashboardSections()
{
    using namespace section;
    static const QStringList ids{sectionId(kMacdShadowBooks),    sectionId(kMarketForecast),
                                 sectionId(kTrendsInfo),         sectionId(kPriceOiAnalysis),
                                 sectionId(kMarketPulse),        sectionId(kTrendTracker),
                                 sectionId(kMarketConfirmation), sectionId(kStrategySignals),
                                 sectionId(kScannerIntelligence), sectionId(kPriceCandlestick)};
    return ids;
}

QString mapLegacySectionId(const QString &id)
{
    using namespace section;
    if (id == QLatin1String(kMultiSourceConfirmation))
        return sectionId(kMarketConfirmation);
    if (id == QLatin1String(kScannerSignals) || id == QLatin1String(kScannerSignalAnalysis))
        return sectionId(kScannerIntelligence);
    if (id == QLatin1String(kOpenTrades))
        return sectionId(kTrendsInfo);
    if (id == QLatin1String(kSignalHistory))
        return sectionId(kMarketPulse);
    return id;
}

QStringList dashboardSectionsFiltered(const auth::SessionState &session, const WidgetAccessPolicy &policy)
{
    const bool shadow = canSeeShadowBookSections(session);
    QStringList out;
    for (const QString &id : canonicalDashboardSections()) {
        if (id == QLatin1String(section::kMacdShadowBooks) && !shadow)
            continue;
        if (policy.widgetAccessAllowsSection(id))
            out << id;
    }
    return out;
}

QString DashboardWidgetsScreen::toggleKey(const QString &section)
{
    return QStringLiteral("dashboard-widget-toggle:") + section;
}

DashboardWidgetsScreen::DashboardWidgetsScreen(const auth::SessionState &session, const WidgetAccessPolicy &policy,
                                               QWidget *parent)
    : ui::Screen(parent), m_session(session), m_policy(policy)
{
    setObjectName(QStringLiteral("DashboardWidgetsScreen"));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_spinner = ui::keyed(new ui::LoadingState, QString::fromLatin1(kLoading));
    scaffold.addBody(m_spinner);
    auto *host = new QWidget;
    m_rows = new QVBoxLayout(host);
    m_rows->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingL);
    m_rows->setSpacing(ui::kSpacingXs);
    m_rows->addStretch();
    m_rowsArea = scaffold.addScrollBody(host);
    m_rowsArea->hide();
    applyTextsAndStyle();
}

void DashboardWidgetsScreen::showEvent(QShowEvent *e)
{
    ui::Screen::showEvent(e);
    if (!m_loadStarted)
        QMetaObject::invokeMethod(this, &DashboardWidgetsScreen::load, Qt::QueuedConnection);
    m_loadStarted = true;
}

void DashboardWidgetsScreen::load()
{
    m_loadStarted = true;
    platform::PreferenceStore &prefs = platform::preferences();
    const QString sectionsKey = QString::fromLatin1(kDashboardSectionsPref);
    const QStringList offered = dashboardSectionsFiltered(m_session, m_policy);
    QStringList saved;
    if (const std::optional<QStringList> stored = prefs.getStringList(sectionsKey)) {
        for (const QString &id : *stored) {
            const QString mapped = mapLegacySectionId(id);
            if (!saved.contains(mapped))
                saved << mapped;
        }
    } else {
        saved = offered;
    }
    const QString introducedKey = QString::fromLatin1(kMarketForecastIntroducedPref);
    if (prefs.getBool(introducedKey) != std::optional<bool>(true)) {
        if (!saved.contains(QLatin1String(section::kMarketForecast)))
            saved << sectionId(section::kMarketForecast);
        prefs.setBool(introducedKey, true);
        QStringList ordered;
        for (const QString &id : canonicalDashboardSections()) {
            if (saved.contains(id))
                ordered << id;
        }
        prefs.setStringList(sectionsKey, ordered);
    }
    m_preserved.clear();
    m_visible.clear();
    for (const QString &id : saved) {
        if (offered.contains(id))
            m_visible.insert(id);
        else
            m_preserved.insert(id);
    }
    m_visible.insert(sectionId(section::kTrendsInfo));
    if (canSeeShadowBookSections(m_session))
        m_visible.insert(sectionId(section::kMacdShadowBooks));
    m_loading = false;
    buildRows();
}

void DashboardWidgetsScreen::buildRows()
{
    for (auto &[id, box] : m_boxes)
        delete box->parentWidget();
    m_boxes.clear();
    m_icons.clear();
    const QStringList offered = dashboardSectionsFiltered(m_session, m_policy);
    int index = 0;
    for (const QString &id : offered) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::kSpacingM);
        auto *box = ui::keyed(new QCheckBox, toggleKey(id));
        const bool locked = widgets_screen_parts::isLockedOn(id);
        box->setChecked(locked || m_visible.contains(id));
        box->setEnabled(!locked);
        auto *icon = new QLabel;
        icon->setFixedSize(ui::kIconSize, ui::kIconSize);
        line->addWidget(box);
        line->addWidget(icon);
        auto *title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("dashboard-widget-title:") + id);
        title->setBuddy(box);
        line->addWidget(title, 1);
        connect(box, &QCheckBox::toggled, this, [this, id](bool ticked) { toggleDashboardSection(id, ticked); });
        m_rows->insertWidget(index++, row);
        m_boxes[id] = box;
        m_icons[id] = icon;
    }
    m_spinner->hide();
    m_rowsArea->show();
    retranslate();
    restyle();
}

void DashboardWidgetsScreen::toggleDashboardSection(const QString &id, bool ticked)
{
    if (widgets_screen_parts::isLockedOn(id))
        return;
    if (ticked)
        m_visible.insert(id);
    else
        m_visible.remove(id);
    save();
}

void DashboardWidgetsScreen::save()
{
    QStringList ordered;
    for (const QString &id : canonicalDashboardSections()) {
        if (m_visible.contains(id) || m_preserved.contains(id))
            ordered << id;
    }
    platform::preferences().setStringList(QString::fromLatin1(kDashboardSectionsPref), ordered);
}

void DashboardWidgetsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.dashboardWidgets());
    for (auto &[id, box] : m_boxes) {
        const QString title = sectionTitle(l, id);
        box->setAccessibleName(title);
        if (auto *label = box->parentWidget()->findChild<QLabel *>(QStringLiteral("dashboard-widget-title:") + id))
            label->setText(title);
    }
}

void DashboardWidgetsScreen::restyle()
{
    const ui::ColorScheme &colours = ui::theme().colors();
    for (auto &[id, icon] : m_icons)
        icon->setPixmap(ui::materialIcon(widgets_screen_parts::iconOf(id), colours.primary, ui::kIconSize)
                            .pixmap(ui::kIconSize, ui::kIconSize));
}

} // namespace dashboard
