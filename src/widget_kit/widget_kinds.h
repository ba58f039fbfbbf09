#pragma once
// The one extension point for what the dashboard hosts: every analysis widget of a section, every
// page the dashboard opens and every card it places is a kind registered here under its id. A kind
// whose real widget has not been registered shows a placeholder: a card with the kind's icon and
// title and "This view is not available yet." that reports loading false once and requests
// nothing (a page adds a back button). The composition root registers the real widgets; the
// application context owns the registry.
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace l10n { class AppLocalizations; }

namespace widget_kit {

enum class WidgetKindGroup {
    Section,  // the analysis widgets of the sections and their workspace views
    Page,     // pages the dashboard and its widgets open
    Card,     // cards placed inside sections and pages
};

struct WidgetKind {
    QString id;
    WidgetKindGroup group;
    QString iconName;  // a Material icon
    std::function<QString(const l10n::AppLocalizations &)> title;
};

// Ids of the kinds that are not section widgets (those use their section ids).
namespace kind {
inline constexpr char kMarketConfirmationPage[] = "market_confirmation_page";
inline constexpr char kSignalTables[] = "signal_tables";
inline constexpr char kUsersAdmin[] = "users_admin";
inline constexpr char kCompanyCoins[] = "company_coins";
inline constexpr char kRequestCoin[] = "request_coin";
inline constexpr char kTelegramSubscription[] = "telegram_subscription";
inline constexpr char kMyCoins[] = "my_coins";
inline constexpr char kRecordDetails[] = "record_details";
// The Recent Alerts page; its view state is the initial window in minutes.
inline constexpr char kRecentAlerts[] = "recent_alerts";
inline constexpr char kRsiDivergenceAlertCard[] = "rsi_divergence_alert_card";
inline constexpr char kMarketBriefView[] = "market_brief_view";
inline constexpr char kMarketBriefSummary[] = "market_brief_summary";
inline constexpr char kOpenTradesCard[] = "open_trades";
inline constexpr char kTodayPnlCard[] = "daily_report";
} // namespace kind

class WidgetKinds {
public:
    using Factory = std::function<HostedWidget *(const WidgetKind &kind, const HostedWidgetParams &params, QWidget *parent)>;

    // Every known kind, each a placeholder until its widget is registered.
    WidgetKinds();

    const std::vector<WidgetKind> &kinds() const { return m_kinds; }
    const WidgetKind *find(const QString &id) const;
    QStringList ids(WidgetKindGroup group) const;
    QString title(const QString &id, const l10n::AppLocalizations &texts) const;

    // Registers the real widget of a known kind; false (and nothing changes) for an unknown one.
    bool registerFactory(const QString &id, Factory factory);
    bool isPlaceholder(const QString &id) const { return !m_factories.contains(id); }

    // The widget of a kind under `parent`; null for an unknown kind.
    HostedWidget *create(const QString &id, const HostedWidgetParams &params, QWidget *parent = nullptr) const;

private:
    std::vector<WidgetKind> m_kinds;
    QHash<QString, Factory> m_factories;
};

// The stand-in of a kind whose widget is not there yet.
class WidgetPlaceholder : public ui::Screen, public HostedWidget {
    Q_OBJECT
public:
    static constexpr char kKeyPrefix[] = "widget-placeholder:";
    static constexpr char kBack[] = "widget-placeholder-back";

    WidgetPlaceholder(const WidgetKind &kind, const HostedWidgetParams &params, QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void setHostParams(const HostedWidgetParams &params) override;
    const HostedWidgetParams &hostParams() const { return m_params; }

    static QString keyOf(const QString &kindId) { return QString::fromLatin1(kKeyPrefix) + kindId; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void applyHeight();

    WidgetKind m_kind;
    HostedWidgetParams m_params;
    QWidget *m_card;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_back = nullptr;
};

} // namespace widget_kit
