#pragma once
// The one extension point for what the dashboard hosts: every analysis widget of a section, every
// page the dashboard opens and every card it places is a kind registered here under its id. A kind
// whose real widget has not been registered shows a placeholder: a card with the kind's icon and
// title and "This view is not available yet." that reports loading false once and requests
// nothing (a page adds a back button). The composition root registers the real widgets; the
// application context owns the registry.
#include "ui/notifier.h"
#include "ui/screen.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace l10n { class AppLocalizations; }

namespace dashboard {

class SharedSymbolSelection;

// The guide section a widget's "How to read" guide opens on; the widget sets it, the host's
// guide button reads it.
class GuideSectionHolder : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;
    const QString &value() const { return m_value; }
    void setValue(const QString &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        notifyListeners();
    }

private:
    QString m_value;
};

// What the dashboard hands a hosted widget, and hands again when any of it changes.
struct HostedWidgetParams {
    // A tick that differs from the one the widget had makes it reload.
    int refreshTick = 0;
    // True when a load starts, false when it ends.
    std::function<void(bool loading)> onLoadingChanged;
    // The widget asks to be opened full screen; the view state is the widget's own (filters,
    // the open tab) and comes back to the full-screen copy untouched.
    std::function<void(const QVariant &viewState)> onOpenFullScreen;
    QVariant viewState;
    // The widget's view state changed (the host keeps it for the full-screen copy, no rebuild).
    std::function<void(const QVariant &viewState)> onViewStateChanged;
    // False on the dashboard, true on a full-screen page.
    bool fullScreen = false;
    // The height the widget may use; 0 when it is not bounded.
    int availableHeight = 0;
    // The coin the widgets of one workspace follow together, where they do.
    QPointer<SharedSymbolSelection> sharedSymbol;
    QPointer<GuideSectionHolder> guideSection;
    bool showLegend = true;
    std::function<void()> onToggleLegend;
    std::optional<QString> initialSymbol;
    // Pages: leaves the page.
    std::function<void()> onBack;
    // Whether the dashboard that hosts the widget is shown (another route may cover it, the
    // window may be minimised); absent: shown. Refreshers ask it before they run.
    std::function<bool()> dashboardVisible;
    // A coin opened from the widget (Source Agreement, Trend Tracker): its scanner insights.
    std::function<void(const QString &symbol)> onOpenInsights;
    // Market Pulse asks for the MACD insights of two texts.
    std::function<void(const QString &first, const QString &second)> onOpenMacdInsights;
};

// A widget the dashboard hosts.
class HostedWidget {
public:
    virtual ~HostedWidget() = default;
    virtual QWidget *widget() = 0;
    // The host's values changed.
    virtual void setHostParams(const HostedWidgetParams &params) = 0;
};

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

} // namespace dashboard
