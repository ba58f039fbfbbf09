#pragma once
// The small sheet that says a section (or a view of one) is not offered on the user's dashboard.
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

namespace dashboard {

class LockedSectionSheet : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kSheet[] = "locked_widget_sheet";

    // `lockedKey`: the section id, or "section.view" for a view. `groupName`: the group that sees a
    // section shown locked (the message names it); empty for a section simply not offered.
    LockedSectionSheet(QString lockedKey, QString title, QString groupName = {}, QWidget *parent = nullptr);

    const QString &lockedKey() const { return m_lockedKey; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    QString m_lockedKey;
    QString m_groupName;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_dismiss;
};

// Shows the sheet over the window of `context` (the root navigator's window when null);
// completes when it closes.
QCoro::Task<void> showLockedSectionSheet(QWidget *context, QString lockedKey, QString title, QString groupName = {});

} // namespace dashboard
