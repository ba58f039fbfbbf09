#pragma once
// The title of a section of a screen, with an optional control at its right end (a "Reset" text
// button, a toggle).
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace ui {

class SectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit SectionTitle(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    QLabel *label() const { return m_label; }
    // Puts `w` at the right end, replacing (and deleting) the previous one; null removes it.
    void setTrailing(QWidget *w);
    QWidget *trailing() const { return m_trailing; }

private:
    QHBoxLayout *m_row;
    QLabel *m_label;
    QPointer<QWidget> m_trailing;
};

} // namespace ui
