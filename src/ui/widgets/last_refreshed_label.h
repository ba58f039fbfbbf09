#pragma once
// "Last refreshed: 12:30": the text in a muted colour on at most two lines, or only a 16 px clock
// icon when asked or while the window is narrower than 600 px. Either form carries the text as
// its accessible name and as a tooltip that also opens on a click.
#include <QColor>
#include <QWidget>

class QLabel;

namespace ui {

class PaintedText;
class WindowSizeWatch;

inline constexpr int kClockIconSize = 16;
inline constexpr int kClockIconPadding = 4;

class LastRefreshedLabel : public QWidget {
    Q_OBJECT
public:
    explicit LastRefreshedLabel(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setValue(const QString &value);
    void setIconOnly(bool iconOnly);
    QString text() const;
    bool showsIconOnly() const;
    PaintedText *textPart() const { return m_text; }
    QLabel *iconPart() const { return m_icon; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();

    QString m_label;
    QString m_value;
    bool m_iconOnly = false;
    QLabel *m_icon;
    QColor m_iconColor;  // the colour the icon was last drawn in
    PaintedText *m_text;
    WindowSizeWatch *m_watch;
};

} // namespace ui
