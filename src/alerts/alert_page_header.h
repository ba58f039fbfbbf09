#pragma once
// The top row of the alert pages: a back button that leaves the page, the title and an optional
// action at the end.
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace alerts {

class AlertPageHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr char kBack[] = "alert-page-back";

    explicit AlertPageHeader(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    // Places `action` at the end of the row.
    void addAction(QWidget *action);
    QToolButton *backButton() const { return m_back; }

private:
    void restyle();

    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_row;
};

} // namespace alerts
