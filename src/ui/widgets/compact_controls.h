#pragma once
// The compact controls of dense data screens: a pill-shaped picker button, a drop-down that opens
// its choices in a menu anchored below it, and a frame that makes any filter control compact.
// Texts use the picker text style: 10 px on a compact layout, 14 px on a wide one.
#include "ui/future.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace ui {

class PaintedText;
class WindowSizeWatch;

inline constexpr int kCompactMinHeight = 36;
inline constexpr int kPickerPaddingH = 10;
inline constexpr int kPickerIconGap = 3;
inline constexpr int kPickerArrowSize = 18;
inline constexpr int kPickerAnimationMs = 200;
inline constexpr int kMenuRowHeight = 48;
inline constexpr int kFieldExtraWidth = 18;
inline constexpr int kFieldPaddingStart = 12;
inline constexpr int kFieldPaddingEnd = 6;
inline constexpr double kWideFieldFactor = 1.3;

// The picker text size for a layout.
double pickerTextPx(bool compact);

// The pill surface of the compact controls, painted with a 1 px outline-variant border.
class PillSurface : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillSurface(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void animateTo(const QColor &fill, const QColor &border);
    QColor m_fill, m_border;
    QColor m_fromFill, m_fromBorder, m_toFill, m_toBorder;
    QVariantAnimation *m_animation;
};

class CompactPickerButton : public PillSurface {
    Q_OBJECT
public:
    explicit CompactPickerButton(QWidget *parent = nullptr);

    // The label as text, or any widget as the label (replacing the text).
    void setLabelText(const QString &text);
    QString labelText() const;
    void setLabelWidget(QWidget *label);
    // No handler disables the button.
    void setOnTap(std::function<void()> onTap);
    void setTooltipText(const QString &tooltip);
    // A Material icon name; empty: none. By default in the text colour at 18 px; `primary` draws
    // it in the primary colour at `px`.
    void setLeadingIcon(const QString &name);
    void setLeadingIcon(const QString &name, int px, bool primary);
    const QString &leadingIcon() const { return m_leadingName; }
    void setLabelMaxWidth(int px);
    void setMinHeight(int px);
    PaintedText *labelTextPart() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void restyle();

    std::function<void()> m_onTap;
    QString m_leadingName;
    int m_leadingPx = 0;
    bool m_leadingPrimary = false;
    QHBoxLayout *m_row;
    QLabel *m_leading;
    PaintedText *m_text;
    QPointer<QWidget> m_labelWidget;
    QLabel *m_arrow;
    int m_minHeight = kCompactMinHeight;
    WindowSizeWatch *m_watch;
};

// One entry of a drop-down or an anchored menu.
struct MenuEntry {
    QVariant value;
    QString text;
    bool enabled = true;
    QString key;  // the entry's object name in the menu
};

// A popup menu with its top left at the anchor's bottom left and the anchor's width, 48 px rows,
// disabled entries greyed out and the selected value's entry checked. Gives the chosen value,
// or nothing when dismissed (Escape, a click elsewhere).
Future<std::optional<QVariant>> showAnchoredMenu(QWidget *anchor, const QList<MenuEntry> &items, const QVariant &selected);
// The open anchored menu (for tests), or null.
QWidget *currentAnchoredMenu();

inline constexpr char kAnchoredMenuKey[] = "anchored-menu";
inline constexpr char16_t kNoSelectionText[] = u"\u2014";  // the label without a selection or hint

class CompactDropdown : public CompactPickerButton {
    Q_OBJECT
public:
    explicit CompactDropdown(QWidget *parent = nullptr);

    void setItems(const QList<MenuEntry> &items);
    const QList<MenuEntry> &items() const { return m_items; }
    void setValue(const QVariant &value);
    QVariant value() const { return m_value; }
    // Shown when the value matches no item; without a hint, "—".
    void setHint(const QString &hint);
    void setOnChanged(std::function<void(const QVariant &)> onChanged);
    // The label of the selected item, instead of its text.
    void setSelectedItemText(std::function<QString(int index)> builder);
    bool isOpenable() const;
    int selectedIndex() const;

private:
    void refresh();
    void open();

    QList<MenuEntry> m_items;
    QVariant m_value;
    std::optional<QString> m_hint;
    std::function<void(const QVariant &)> m_onChanged;
    std::function<QString(int)> m_selectedText;
};

// Makes a control compact: a CompactDropdown keeps its own pill (its label limited to
// maxWidth x factor); any other control sits in a pill frame between minWidth x factor + 18 and
// maxWidth x factor + 18 px wide, at least 36 high, 12 px in at the start and 6 at the end, with
// the picker text style. The factor is 1 on a compact layout and 1.3 on a wide one.
class CompactDropdownField : public QWidget {
    Q_OBJECT
public:
    CompactDropdownField(QWidget *child, int minWidth, int maxWidth, const QString &tooltip = QString(),
                         QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    bool isFramed() const { return m_framed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<QWidget> m_child;
    int m_minWidth;
    int m_maxWidth;
    bool m_framed;
    WindowSizeWatch *m_watch;
};

} // namespace ui
