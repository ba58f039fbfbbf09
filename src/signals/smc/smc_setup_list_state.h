#pragma once
// The recorded SMC setups of a window of days, split into long and short, with the scope the
// backend reports. Rebuilt every time the list is shown; nothing is kept between showings.
#include "signals/smc/smc_setup_list_types.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sig {

class SignalsApi;

class SmcSetupListState : public ui::Notifier {
    Q_OBJECT
public:
    using TimezoneSource = std::function<QString()>;

    SmcSetupListState(SignalsApi &api, TimezoneSource timezone, QObject *parent = nullptr);
    ~SmcSetupListState() override;

    int windowDays() const { return m_windowDays; }
    const QString &side() const { return m_side; }
    const std::optional<std::vector<SmcSetup>> &setups() const { return m_setups; }
    bool failed() const { return m_failed; }
    bool companyScope() const { return m_companyScope; }
    const QString &timeframe() const { return m_timeframe; }
    bool loading() const { return !m_failed && !m_setups; }

    // The setups whose direction is "LONG" (or "SHORT"), in the reply's order.
    std::vector<SmcSetup> setupsOf(const QString &direction) const;

    // Loads windowDays; without a token nothing happens. Any failure sets failed.
    QCoro::Task<void> load();
    // A window was chosen: 1, 7 or 30 days; loads again.
    QCoro::Task<void> chooseWindow(int days);
    void setSide(const QString &side);
    void applySmcSetupsReply(SmcSetupList reply);

private:
    SignalsApi &m_api;
    TimezoneSource m_timezone;
    int m_windowDays = 7;
    QString m_side = QStringLiteral("BULLISH");
    std::optional<std::vector<SmcSetup>> m_setups;
    bool m_failed = false;
    bool m_companyScope = false;
    QString m_timeframe = QStringLiteral("15m");
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sig
