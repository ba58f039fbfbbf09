#pragma once
// The theme of dense data views: smaller text roles on compact layouts, dense underlined inputs,
// compact buttons, table headers and tab labels. A ThemedMenuFrame gives it to everything below
// it; the rules live in the application style sheet, chosen by the frame's "dataTheme" property
// ("compact" or "wide", from the window). Controls inside a CompactDropdownField lose their own
// frame and fill ("compactField").
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ui {

struct Theme;
class WindowSizeWatch;

inline constexpr int kDenseRowHeightWide = 44;
inline constexpr int kDenseRowHeightCompact = 38;

// The style rules of the dense data theme for one layout, scoped to frames with that "dataTheme".
QString compactDataTheme(const Theme &theme, bool compact, double textScale);
// Every rule of the shared compact controls (both layouts and the compact field).
QString sharedControlStyleRules(const Theme &theme, double textScale);

class ThemedMenuFrame : public QWidget {
    Q_OBJECT
public:
    explicit ThemedMenuFrame(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    bool isCompact() const { return m_compact; }

protected:
    bool event(QEvent *event) override;

private:
    void apply();
    void sizeTableRows();

    QPointer<QWidget> m_child;
    bool m_compact = false;
    bool m_applied = false;
    WindowSizeWatch *m_watch;
};

} // namespace ui
