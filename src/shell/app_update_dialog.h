#pragma once
// The update prompt: installed and latest version, the release notes, and skip, later and update
// actions. A required update offers only "Update now" and cannot be dismissed.
#include "shell/app_update.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QPushButton;

namespace shell {

class AppUpdateDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "app_update_dialog";
    static constexpr char kVersions[] = "app_update_versions";
    static constexpr char kNotes[] = "app_update_notes";
    static constexpr char kSkip[] = "app_update_skip";
    static constexpr char kLater[] = "app_update_later";
    static constexpr char kUpdateNow[] = "app_update_now";

    AppUpdateDialog(AppUpdateOffer offer, const QString &releaseNotes, QWidget *parent = nullptr);

private:
    void updateNow();
    AppUpdateOffer m_offer;
};

// Shows the prompt over the window of `context` and waits until it closes.
QCoro::Task<void> showAppUpdateDialog(QWidget *context, AppUpdateOffer offer, QString releaseNotes);

} // namespace shell
