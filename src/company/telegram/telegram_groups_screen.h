#pragma once
// "Telegram groups": the owner's Telegram group per service, with its bot token (never shown
// back), chat id, the backend's verdict, who may join and, for the Trend Summary group, how often
// it is sent. One request of the screen runs at a time; every successful reply refills every card.
// The audience boxes (a box per member group) flow in lines on a `ui::VirtualList`: only the lines
// in view are built.
#include "company/telegram/telegram_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>

#include <vector>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class PasswordField; class SessionState; }
namespace settings { class CompanySiteSettings; }
namespace ui { class BusyRing; class InfoChip; class LoadingBody; class PageReload; class VirtualList; }

namespace company {

struct ActionHost;

struct TelegramGroupsServices {
    auth::SessionState &session;
    api::ApiClient &client;
    settings::CompanySiteSettings *site = nullptr;
};

class TelegramGroupsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanyTelegramGroupsScreen";
    static constexpr char kTitle[] = "company-telegram-groups-title";
    static constexpr char kLoading[] = "company-telegram-groups-loading";
    static constexpr char kRemoveDialog[] = "company-telegram-remove-dialog";
    // Each followed by the service key (a member group's box also by "_" and its id).
    static QString cardKey(const QString &s) { return QStringLiteral("company_telegram_group_") + s; }
    static QString chipKey(const QString &s) { return QStringLiteral("company_telegram_status_") + s; }
    static QString detailsKey(const QString &s) { return QStringLiteral("company_telegram_details_") + s; }
    static QString errorKey(const QString &s) { return QStringLiteral("company_telegram_error_") + s; }
    static QString tokenKey(const QString &s) { return QStringLiteral("company_telegram_token_") + s; }
    static QString tokenNoteKey(const QString &s) { return QStringLiteral("company_telegram_token_note_") + s; }
    static QString chatKey(const QString &s) { return QStringLiteral("company_telegram_chat_") + s; }
    static QString saveKey(const QString &s) { return QStringLiteral("company_telegram_save_") + s; }
    static QString removeKey(const QString &s) { return QStringLiteral("company_telegram_remove_") + s; }
    static QString removeConfirmKey(const QString &s) { return QStringLiteral("company_telegram_remove_confirm_") + s; }
    static QString audienceAllKey(const QString &s) { return QStringLiteral("company_telegram_audience_all_") + s; }
    static QString audienceKey(const QString &s, qint64 id)
    {
        return QStringLiteral("company_telegram_audience_") + s + u'_' + QString::number(id);
    }
    static QString audienceSaveKey(const QString &s) { return QStringLiteral("company_telegram_audience_save_") + s; }
    static QString intervalKey(int minutes) { return QStringLiteral("company_telegram_interval_") + QString::number(minutes); }

    explicit TelegramGroupsScreen(TelegramGroupsServices services, QWidget *parent = nullptr);
    ~TelegramGroupsScreen() override;

    bool loading() const { return m_loading; }
    const std::optional<QString> &busyService() const { return m_busyService; }
    // A configured card's audience boxes, by lines (null while the card shows none).
    ui::VirtualList *audienceRows(const QString &service) const;

    QCoro::Task<void> load();
    QCoro::Task<void> saveGroup(QString service);
    QCoro::Task<void> removeGroup(QString service);
    QCoro::Task<void> saveAudience(QString service);
    QCoro::Task<void> saveInterval(QString service, int minutes);

protected:
    void retranslate() override;
    void restyle() override;

private:
    struct Card {
        QWidget *card = nullptr;
        QLabel *title = nullptr;
        ui::InfoChip *chip = nullptr;
        QLabel *details = nullptr;
        QLabel *error = nullptr;
        QLabel *tokenLabel = nullptr;
        auth::PasswordField *token = nullptr;
        QLabel *tokenNote = nullptr;
        QLabel *chatLabel = nullptr;
        QLineEdit *chat = nullptr;
        QPushButton *save = nullptr;
        ui::BusyRing *saveRing = nullptr;
        QPushButton *remove = nullptr;
        QVBoxLayout *sections = nullptr;
        QWidget *sectionBox = nullptr;
        ui::VirtualList *audience = nullptr;
    };
    void buildCard(const QString &service, QVBoxLayout *column);
    void applyTelegramGroupsReply(const TelegramGroups &reply);
    void showState();
    void showCard(const QString &service);
    QWidget *buildSections(const QString &service);
    QWidget *buildAudience(const QString &service, QVBoxLayout *column);
    const std::vector<int> &memberGroupWidths(QWidget *within);
    // Claims the screen for one request; false when another runs or there is no token.
    ActionHost actionHost(const QString &service);

    TelegramGroupsServices m_services;
    ui::Mount m_mount;
    ui::PageReload *m_reload = nullptr;
    QHash<QString, TelegramGroup> m_groupsByService;
    // The reply's member groups, and the width each one's box takes (measured once per reply).
    struct MemberGroupBox {
        std::optional<qint64> id;
        QString name;
    };
    QList<MemberGroupBox> m_memberGroups;
    std::vector<int> m_memberGroupWidths;
    QHash<QString, bool> m_audienceAll;
    QHash<QString, QSet<qint64>> m_audienceGroupIds;
    std::optional<QString> m_busyService;
    bool m_loading = true;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_howTo = nullptr;
    QHash<QString, Card> m_cards;
};

} // namespace company
