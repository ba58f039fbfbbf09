#pragma once
// The Alert Controls screen: the workspace's eleven notification switches, as the backend keeps
// them under /tenant/notifications. Turning a switch changes only the screen; "Save" sends the
// whole map (the requests: alert_controls_api.h). A refused save shows its reason under the switch
// it names, else above Save; the switches stay as set.
#include "alerts/alert_controls_api.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QMap>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui {
class BusyRing;
class FormSave;
class PageBar;
}

namespace alerts {


class AlertControlsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kBack[] = "alert-page-back";
    static constexpr char kSave[] = "alert-controls-save";
    static constexpr char kSwitchPrefix[] = "alert-controls:";
    static constexpr char kMessage[] = "alert-controls-message";
    static QString switchKey(const char *jsonKey) { return QString::fromLatin1(kSwitchPrefix) + QLatin1String(jsonKey); }

    AlertControlsScreen(auth::SessionState &session, api::ApiClient &backend, QWidget *parent = nullptr);

    const QMap<QString, bool> &switches() const { return m_switches; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    void refresh();
    void showError(const std::exception &error);

    auth::SessionState &m_session;
    api::ApiClient &m_backend;
    QMap<QString, bool> m_switches;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loaded = false;

    ui::PageBar *m_header;
    QWidget *m_busy;
    QWidget *m_list;
    QWidget *m_scroll;
    std::array<QCheckBox *, 11> m_boxes{};
    ui::FormSave *m_form = nullptr;
    QLabel *m_soundNote;
    QLabel *m_macdIntro;
    QLabel *m_priceOiHeading;
    QLabel *m_priceOiIntro;
    QPushButton *m_save;
    ui::BusyRing *m_saveRing;
};

} // namespace alerts
