#pragma once
// Two small pieces of the analysis widgets' headers and cards: the button that shows or hides a
// chart's legends, and the upper-cased caption text.
#include <QString>
#include <QToolButton>

#include <functional>

class QLabel;

namespace settings {

inline constexpr int kLegendToggleSize = 32;
inline constexpr int kLegendToggleIcon = 18;

// A crossed-out label icon with "Hide legends" while the legends show, a plain outlined label
// with "Show legends" otherwise. The owner flips the flag on a press and sets it back here.
class LegendToggleButton : public QToolButton {
    Q_OBJECT
public:
    LegendToggleButton(bool legendsShown, std::function<void()> onPressed, QWidget *parent = nullptr);
    void setLegendsShown(bool shown);
    bool legendsShown() const { return m_shown; }

private:
    void refresh();

    bool m_shown;
    std::function<void()> m_onPressed;
};

// The text upper-cased by the rules of the current language (texts without case, such as
// Chinese, stay as they are), as a semi-bold small caption in the muted colour.
QString captionText(const QWidget *context, const QString &text);
QLabel *buildCaptionText(const QWidget *context, const QString &text);

} // namespace settings
