#pragma once
// The announcements screen: the scroll speed of the dashboard's message bar with its Save
// button, the field that shares a new announcement, and the announcements with a switch each.
// The list and the speed load at once when the screen is first shown; every reply applies only
// while the screen lives.
#include "company/announcements/announcements_api.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; }

namespace company {

struct AnnouncementsServices {
    const auth::SessionState &session;
    api::ApiClient &client;
};

class AnnouncementsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "announcements-screen";
    static constexpr char kTitle[] = "announcements-title";
    static constexpr char kRefresh[] = "announcements-refresh";
    static constexpr char kSlider[] = "announcements-speed-slider";
    static constexpr char kSpeedText[] = "announcements-speed-text";
    static constexpr char kSaveSpeed[] = "announcements-speed-save";
    static constexpr char kMessage[] = "announcements-message";
    static constexpr char kCounter[] = "announcements-message-counter";
    static constexpr char kShare[] = "announcements-share";
    static constexpr char kRowMessage[] = "announcements-row-message";
    static constexpr char kRowSwitch[] = "announcements-row-switch";

    explicit AnnouncementsScreen(AnnouncementsServices services, QWidget *parent = nullptr);

    const QList<Announcement> &announcements() const { return m_announcements; }
    double tickerSpeed() const { return m_tickerSpeed; }
    bool listLoading() const { return m_listLoading; }
    bool settingsLoading() const { return m_settingsLoading; }
    bool publishing() const { return m_publishing; }
    bool savingSpeed() const { return m_savingSpeed; }

    QCoro::Task<void> loadAnnouncements();
    QCoro::Task<void> loadTickerSpeed();
    QCoro::Task<void> saveTickerSpeed();
    QCoro::Task<void> publishAnnouncement();
    QCoro::Task<void> switchAnnouncement(Announcement announcement, bool enabled);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void syncSpeed();
    void syncShare();
    void rebuildList();
    using PrefixedText = QString (l10n::AppLocalizations::*)(const QString &) const;
    // A 4 s snack bar: the prefixed text of the error, queued behind the one on screen.
    void showPrefixed(PrefixedText text, const std::exception &e);

    AnnouncementsServices m_services;
    QList<Announcement> m_announcements;
    bool m_listLoading = true;
    bool m_publishing = false;
    double m_tickerSpeed = 40;
    bool m_settingsLoading = true;
    bool m_savingSpeed = false;
    bool m_syncingSlider = false;

    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QLabel *m_speedHeading = nullptr;
    QLabel *m_speedExplain = nullptr;
    QStackedWidget *m_speedStack = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_speedText = nullptr;
    QPushButton *m_saveSpeed = nullptr;
    ui::BusyRing *m_saveRing = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_share = nullptr;
    ui::BusyRing *m_shareRing = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace company
