#pragma once
// The update check the root runs once after every sign-in (and for a restored session at start):
// quietly, one at a time, offering a release through the update prompt over the root navigator.
#include "shell/app_update.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

namespace shell {

class AppRoot;

class RootUpdateCheck : public QObject {
    Q_OBJECT
public:
    // Parented to the root; sets the root's sign-in hook to run the check.
    explicit RootUpdateCheck(AppRoot &root, AppUpdateChecker checker = AppUpdateChecker());

    QCoro::Task<void> checkForUpdateOnResume();
    bool running() const { return m_running; }
    std::optional<QDateTime> lastUpdateCheck() const { return m_lastCheck; }

private:
    QPointer<AppRoot> m_root;
    AppUpdateChecker m_checker;
    bool m_running = false;
    std::optional<QDateTime> m_lastCheck;
};

} // namespace shell
