#pragma once
// "Device Risk Signals" of one account: the e-mail, the summary of the account's level and score
// with the advisory note, and one expandable card per device (closed at first, keyed
// "device-risk:" + its installation reference, so it keeps its open state across a refresh) with
// its information rows and security events. Every device text comes from another person's device
// and is shown as plain text. When the first load fails, its error stands under the summary.
#include "company/users/company_users_services.h"
#include "ui/screen.h"

#include <QSet>
#include <QString>

#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace ui { class BusyRing; class PageReload; class VirtualList; }

namespace company {

class DeviceRiskState;

inline constexpr int kDeviceInfoLabelWidth = 150;
inline constexpr int kDeviceEventsGap = 6;

class DeviceRiskScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "DeviceRiskScreen";
    static constexpr char kTitle[] = "device-risk-title";
    static constexpr char kRefresh[] = "device-risk-refresh";
    static constexpr char kLoading[] = "device-risk-loading";
    static constexpr char kHeading[] = "device-risk-email";
    static constexpr char kSummary[] = "device-risk-summary";
    static constexpr char kNoActivity[] = "device-risk-no-activity";
    static constexpr char kFailure[] = "device-risk-failure";
    static constexpr char kDeviceList[] = "device-risk-devices";
    static constexpr char kCardPrefix[] = "device-risk:";          // + installation reference
    static constexpr char kCardHeaderSuffix[] = ":header";         // the card's open/close row
    static constexpr char kInfoValuePrefix[] = "device-risk-value:";  // + label, inside a card
    static constexpr char kEventPrefix[] = "device-risk-event:";   // + index, inside a card

    DeviceRiskScreen(CompanyUsersServices services, qint64 userId, QString email, QWidget *parent = nullptr);
    ~DeviceRiskScreen() override;

    DeviceRiskState &state() const { return *m_state; }
    bool isCardOpen(const QString &reference) const { return m_open.contains(reference); }
    // The devices' cards: only those in view are built.
    ui::VirtualList *deviceCards() const { return m_devices; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void follow();
    void rebuild();
    QWidget *deviceCard(int row, QWidget *parent);

    QString m_email;
    const auth::SessionState &m_session;  // its time zone, in which the report's times show
    DeviceRiskState *m_state = nullptr;
    ui::PageReload *m_reload = nullptr;
    QSet<QString> m_open;       // card keys
    QString m_firstFailure;     // the error of a failed load while there is no report
    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_top = nullptr;
    QVBoxLayout *m_column = nullptr;
    ui::VirtualList *m_devices = nullptr;
};

} // namespace company
