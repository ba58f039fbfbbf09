#pragma once
// The state behind the device risk screen of one account: the last good report (none at first)
// and the loading flag. A failed load keeps the previous report and reports "Error fetching device
// risk: ..."; only the newest load applies (an earlier refresh that answers later is dropped), and
// nothing is applied once the state is disposed.
#include "company/users/users_admin_state.h"
#include "company/users/device_risk_types.h"

#include <optional>

namespace company {

class DeviceRiskState : public ui::Notifier {
    Q_OBJECT
public:
    struct Setup {
        CompanyUsersServices services;
        qint64 userId = 0;
        std::function<void(const QString &text)> showMessage;
        std::function<const l10n::AppLocalizations &()> texts;
    };

    explicit DeviceRiskState(Setup setup, QObject *parent = nullptr);
    ~DeviceRiskState() override { dispose(); }

    const std::optional<DeviceRiskReport> &report() const { return m_report; }
    bool loading() const { return m_loading; }

    // Without a token nothing happens at all (no request, no change of the loading flag).
    QCoro::Task<void> loadDeviceRisk();
    void dispose() { m_mount.unmount(); }

private:
    void setLoading(bool loading);

    Setup m_setup;
    CompanyUsersApi m_api;
    std::optional<DeviceRiskReport> m_report;
    bool m_loading = true;
    ui::Mount m_mount;
    ui::Generation m_loads;
};

} // namespace company
