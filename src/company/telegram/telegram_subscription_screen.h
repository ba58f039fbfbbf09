/*
 * Declares a widget that a host embeds through the HostedWidget interface and that keeps the last
 * parsed subscription in m_subscription. The three public actions are coroutines, so control can
 * return to the event loop while one is still in progress, and loading() and busy() let others see
 * the state in between. The ticked services live in m_chosen, apart from the reply. The static
 * keys give the screen's parts fixed identifiers, some of them built per service.
 */
#pragma once
// "Telegram Trend Info": a member subscribes to the company's Telegram groups with their Telegram
// username, opens the invite links and unsubscribes; the company's public Telegram link on top.
// Only successful replies are applied; after each one every available group that is not
// subscribed is ticked again.
#include "company/telegram/telegram_services.h"
#include "company/telegram/telegram_types.h"
#include "ui/generation.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QSet>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui { class LoadingBody; class PageReload; }

namespace company {

// A forward declaration is enough to declare actionHost(), which returns this type by value; code
// that defines or calls that function needs the full definition.
struct ActionHost;

class TelegramSubscriptionScreen : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "TelegramSubscriptionScreen";
    static constexpr char kTitle[] = "company-telegram-subscription-title";
    static constexpr char kLoading[] = "company-telegram-subscription-loading";
    static constexpr char kIntro[] = "company_telegram_intro";
    static constexpr char kUsername[] = "company_telegram_id";
    static constexpr char kSubscribe[] = "company_telegram_subscribe";
    static constexpr char kPublicLink[] = "company_telegram_public_link";
    static constexpr char kPublicOpen[] = "company_telegram_open";
    // The service key is appended as it is: "trend_status" gives
    // "company_telegram_member_trend_status". Since chipKey and subtitleKey extend the same
    // prefix, a service key starting with "status_" or "subtitle_" could collide with them.
    static QString memberKey(const QString &s) { return QStringLiteral("company_telegram_member_") + s; }
    static QString chooseKey(const QString &s) { return QStringLiteral("company_telegram_choose_") + s; }
    static QString chipKey(const QString &s) { return QStringLiteral("company_telegram_member_status_") + s; }
    static QString subtitleKey(const QString &s) { return QStringLiteral("company_telegram_member_subtitle_") + s; }
    static QString removalKey(const QString &s) { return QStringLiteral("company_telegram_removal_") + s; }
    static QString openKey(const QString &s) { return QStringLiteral("company_telegram_open_") + s; }
    static QString unsubscribeKey(const QString &s) { return QStringLiteral("company_telegram_unsubscribe_") + s; }

    TelegramSubscriptionScreen(TelegramServices services, const widget_kit::HostedWidgetParams &params,
                               QWidget *parent = nullptr);
    ~TelegramSubscriptionScreen() override;

    QWidget *widget() override { return this; }
    // Only stores the new parameters; nothing is reloaded or redrawn from here.
    void setHostParams(const widget_kit::HostedWidgetParams &params) override { m_params = params; }

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    // Returns a reference to the live set, so copy it if it must stay unchanged across a later
    // action.
    const QSet<QString> &chosenServices() const { return m_chosen; }

    QCoro::Task<void> load();
    QCoro::Task<void> subscribe();
    // The key is taken by value because the coroutine keeps its own copy; a reference could dangle
    // once the caller's string is gone.
    QCoro::Task<void> unsubscribe(QString service);

protected:
    void retranslate() override;
    void restyle() override;

private:
    ActionHost actionHost();
    void applyTelegramSubscription(const TelegramSubscription &reply);
    void rebuild();
    QWidget *buildPublicLinkCard();
    QWidget *buildServiceCard(const QString &service);
    bool hasNotice(const QString &service) const;

    TelegramServices m_services;
    widget_kit::HostedWidgetParams m_params;
    ui::Mount m_mount;
    ui::PageReload *m_reload = nullptr;
    TelegramSubscription m_subscription;
    // Holds service keys without order or duplicates; take the display order from
    // telegramServiceKeys().
    QSet<QString> m_chosen;
    bool m_loading = true;
    bool m_busy = false;

    // These pointers start null, so code that can run before they are assigned has to test them.
    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLineEdit *m_username = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace company
