/*
 * Lets the user tick which dashboard sections are shown and keeps the choice in the stored section
 * list. load() reads that list, maps old ids and splits it into sections this account is offered
 * and sections it is not, and buildRows() makes a checkbox for each offered one. A tick goes
 * through toggleDashboardSection() to save(), which writes both sets together in canonical order.
 * load() has to run before save(), or the sections held without a row would drop out of the stored
 * list.
 */
#include "dashboard/dashboard_widgets_screen.h"

#include "dashboard/role_gates.h"
#include "dashboard/widget_access_policy.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/dashboard_sections.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dashboard {

namespace widgets_screen_parts {
QString iconOf(const QString &id)
{
    using namespace widget_kit::section;
    static const QHash<QString, QString> icons{
        {widget_kit::sectionId(kMacdShadowBooks), QStringLiteral("compare_arrows")},
        {widget_kit::sectionId(kMarketForecast), QStringLiteral("online_prediction")},
        {widget_kit::sectionId(kTrendsInfo), QStringLiteral("table_chart")},
        {widget_kit::sectionId(kPriceOiAnalysis), QStringLiteral("query_stats")},
        {widget_kit::sectionId(kMarketPulse), QStringLiteral("public")},
        {widget_kit::sectionId(kTrendTracker), QStringLiteral("monitor_heart")},
        {widget_kit::sectionId(kMarketConfirmation), QStringLiteral("fact_check")},
        {widget_kit::sectionId(kStrategySignals), QStringLiteral("track_changes")},
        {widget_kit::sectionId(kScannerIntelligence), QStringLiteral("hub")},
        {widget_kit::sectionId(kPriceCandlestick), QStringLiteral("candlestick_chart")},
    };
    return icons.value(id, QStringLiteral("insights"));
}

// Consulted twice: buildRows() shows such a row ticked and disabled, and toggleDashboardSection()
// ignores changes to it.
bool isLockedOn(const QString &id)
{
    return id == QLatin1String(widget_kit::section::kTrendsInfo) || id == QLatin1String(widget_kit::section::kMacdShadowBooks);
}
} // namespace widgets_screen_parts

// This sequence is both the order of the rows and the order save() writes. An id that is not
// listed here gets no row and is not written back.
const QStringList &canonicalDashboardSections()
{
    using namespace widget_kit::section;
    static const QStringList ids{widget_kit::sectionId(kMacdShadowBooks),    widget_kit::sectionId(kMarketForecast),
                                 widget_kit::sectionId(kTrendsInfo),         widget_kit::sectionId(kPriceOiAnalysis),
                                 widget_kit::sectionId(kMarketPulse),        widget_kit::sectionId(kTrendTracker),
                                 widget_kit::sectionId(kMarketConfirmation), widget_kit::sectionId(kStrategySignals),
                                 widget_kit::sectionId(kScannerIntelligence), widget_kit::sectionId(kPriceCandlestick)};
    return ids;
}

// Two old ids can lead to the same section: kScannerSignals and kScannerSignalAnalysis both give
// kScannerIntelligence. load() therefore checks for duplicates after mapping. Other ids pass
// through unchanged.
QString mapLegacySectionId(const QString &id)
{
    using namespace widget_kit::section;
    if (id == QLatin1String(kMultiSourceConfirmation))
        return widget_kit::sectionId(kMarketConfirmation);
    if (id == QLatin1String(kScannerSignals) || id == QLatin1String(kScannerSignalAnalysis))
        return widget_kit::sectionId(kScannerIntelligence);
    if (id == QLatin1String(kOpenTrades))
        return widget_kit::sectionId(kTrendsInfo);
    if (id == QLatin1String(kSignalHistory))
        return widget_kit::sectionId(kMarketPulse);
    return id;
}

QStringList dashboardSectionsFiltered(const auth::SessionState &session, const WidgetAccessPolicy &policy)
{
    const bool shadow = canSeeShadowBookSections(session);
    QStringList out;
    for (const QString &id : canonicalDashboardSections()) {
        // The shadow books must pass the role test here and then the policy test below, which
        // applies to each section.
        if (id == QLatin1String(widget_kit::section::kMacdShadowBooks) && !shadow)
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
    // The stretch stays last because buildRows() inserts its rows at indexes counted from 0, which
    // pushes it down and keeps the rows at the top.
    m_rows->addStretch();
    m_rowsArea = scaffold.addScrollBody(host);
    m_rowsArea->hide();
    // The first show loads after the frame, unless a load ran before it.
    ui::onFirstShow(this, [this] {
        if (!m_loadStarted)
            QMetaObject::invokeMethod(this, &DashboardWidgetsScreen::load, Qt::QueuedConnection);
        m_loadStarted = true;
    });
    applyTextsAndStyle();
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
    // A missing flag and a stored false both count as not yet introduced.
    if (prefs.getBool(introducedKey) != std::optional<bool>(true)) {
        if (!saved.contains(QLatin1String(widget_kit::section::kMarketForecast)))
            saved << widget_kit::sectionId(widget_kit::section::kMarketForecast);
        prefs.setBool(introducedKey, true);
        // Only the stored list needs sorting, as the forecast was appended at the end of `saved`;
        // the sets filled from `saved` below do not depend on its order.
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
        // If the stored list has the forecast and the scanner but this account is not offered the
        // scanner, the scanner goes to m_preserved: it gets no row, yet save() still writes it.
        if (offered.contains(id))
            m_visible.insert(id);
        else
            m_preserved.insert(id);
    }
    // The locked sections are added whatever the store said, so the next save() includes them; the
    // shadow books only when the role permits.
    m_visible.insert(widget_kit::sectionId(widget_kit::section::kTrendsInfo));
    if (canSeeShadowBookSections(m_session))
        m_visible.insert(widget_kit::sectionId(widget_kit::section::kMacdShadowBooks));
    m_loading = false;
    buildRows();
}

void DashboardWidgetsScreen::buildRows()
{
    // The parent is the row widget, so deleting it takes the checkbox, icon and title along. The
    // maps must be cleared right after, since retranslate() and restyle() walk their pointers.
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
        // The state is set before the signal is connected below; the other way round, building a
        // ticked row would already call save().
        box->setChecked(locked || m_visible.contains(id));
        box->setEnabled(!locked);
        auto *icon = new QLabel;
        icon->setFixedSize(ui::kIconSize, ui::kIconSize);
        line->addWidget(box);
        line->addWidget(icon);
        auto *title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        // retranslate() finds the label by this name, so the prefix must match the one used there.
        title->setObjectName(QStringLiteral("dashboard-widget-title:") + id);
        title->setBuddy(box);
        line->addWidget(title, 1);
        // The id is captured by value because the loop's reference is gone when the box is
        // clicked.
        connect(box, &QCheckBox::toggled, this, [this, id](bool ticked) { toggleDashboardSection(id, ticked); });
        m_rows->insertWidget(index++, row);
        m_boxes[id] = box;
        m_icons[id] = icon;
    }
    m_spinner->hide();
    m_rowsArea->show();
    // The rows have been built without texts or pictures; these two calls fill them in, and need
    // m_boxes and m_icons complete.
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
        // Either set is enough, so unticking a section removes it while the ones without a row
        // remain.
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
        const QString title = widget_kit::sectionTitle(l, id);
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
