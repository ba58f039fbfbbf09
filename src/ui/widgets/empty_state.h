#pragma once
// What a list or a section shows when it has nothing: a muted icon, a title, an optional
// message and an optional action, centred. The caller gives the texts (and re-gives them when
// the language changes).
#include <QWidget>

class QLabel;
class QPushButton;

namespace ui {

class EmptyState : public QWidget {
    Q_OBJECT
public:
    // `iconName` is a Material icon name ("inbox", "search_off"); empty shows no icon.
    explicit EmptyState(const QString &iconName = QString(), QWidget *parent = nullptr);

    void setIconName(const QString &name);
    void setTitle(const QString &text);
    // Hidden while empty.
    void setMessage(const QString &text);
    // The action button shows while its text is not empty.
    void setActionText(const QString &text);

    QString title() const;
    QString message() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_action; }

Q_SIGNALS:
    void actionTriggered();

private:
    void restyle();

    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_action;
};

} // namespace ui
