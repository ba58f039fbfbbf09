#pragma once
// The dashboard display page: how many symbols the Price / OI and Market Confirmation summaries
// list per side, for every user of the platform. Read without a token, saved in the platform's
// display settings; the slider stays usable while a save runs.
#include "platform_admin/summary_rankings_types.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }

namespace platform_admin {

struct SummaryRankingsServices {
    const auth::SessionState &session;
    api::ApiClient &client;
};

class SummaryRankingsPage : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "summary-rankings-page";
    static constexpr char kTitle[] = "summary-rankings-title";
    static constexpr char kSlider[] = "summary-top-limit-slider";
    static constexpr char kSave[] = "summary-top-limit-save";
    static constexpr char kValue[] = "summary-top-limit-value";
    static constexpr char kNoAccess[] = "summary-rankings-no-access";

    explicit SummaryRankingsPage(SummaryRankingsServices services, QWidget *parent = nullptr);
    double topLimit() const { return m_topLimit; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QCoro::Task<void> load();
    QCoro::Task<void> save();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void sync();

    SummaryRankingsServices m_services;
    double m_topLimit = kSummaryTopLimitDefault;
    bool m_loading = true;
    bool m_saving = false;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_adminBody = nullptr;
    QLabel *m_noAccess = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_explain = nullptr;
    QStackedWidget *m_body = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_value = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace platform_admin
