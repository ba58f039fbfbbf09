#pragma once
// A widget's filter and sort controls: inline from 600 px of offered width; below that folded
// into one row that names the filters and sums up their values, or (with quick-pick filters)
// a row of those drop-downs and a button. Both open the full controls in a bottom sheet whose
// summary and controls stay live while it is open.
//
// The bar owns its one controls widget. An open sheet borrows it (moved into the sheet, given
// back when that sheet closes) and shows the summary the bar holds, so a sheet that closes after a
// newer one opened neither frees nor hides what the newer sheet shows.
#include "ui/widgets/quick_pick.h"

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {

class LinkedCoinScope;
class PaintedText;
class TappableRow;
class FilterBarSheet;

inline constexpr char kFilterToggleKey[] = "mobile-widget-controls-toggle";
inline constexpr char kFilterSheetKey[] = "filter-bar-sheet";
inline constexpr int kFilterBarBreakpoint = 600;
inline constexpr double kFilterSheetMaxHeight = 0.85;
inline const QMargins kFilterBarPadding{12, 6, 12, 8};

class CollapsibleFilterBar : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Inline, QuickRow, Folded };

    explicit CollapsibleFilterBar(QWidget *parent = nullptr);
    ~CollapsibleFilterBar() override;

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setSummary(const QString &summary);
    QString summary() const { return m_summary; }
    // Takes ownership; the previous controls are deleted (also when a sheet shows them).
    void setControls(QWidget *controls);
    QWidget *controls() const { return m_controls; }
    void setTrailing(QWidget *trailing);
    // Replaces the built-in sheet.
    void setOnOpen(std::function<void()> onOpen);
    void setToggleKey(const QString &key);
    void setBreakpoint(int px);
    void setPadding(const QMargins &padding);
    // The quick row's drop-downs; the first coin field among them follows the linked coin.
    void setQuickItems(const QList<QuickPickSpec> &items);

    Mode mode() const { return m_mode; }
    FilterBarSheet *openSheet() const { return m_sheet; }
    QWidget *toggle() const;

    // The folded row's and the quick row's button: the sheet (or onOpen); completes when it closes.
    QCoro::Task<void> openFilterSheet();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void summaryChanged(const QString &summary);
    void titleChanged(const QString &title);
    void controlsChanged(QWidget *controls);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class FilterBarSheet;
    void updateMode(bool force = false);
    void applyMode(Mode next, bool force = false);
    void placeControlsInline();
    void restyle();
    void returnControls(FilterBarSheet *from);
    void startOpen();

    QString m_title;
    QString m_summary;
    QPointer<QWidget> m_controls;
    QPointer<QWidget> m_trailing;
    std::function<void()> m_onOpen;
    QString m_toggleKey = QString::fromLatin1(kFilterToggleKey);
    int m_breakpoint = kFilterBarBreakpoint;
    Mode m_mode = Mode::Inline;
    QPointer<FilterBarSheet> m_sheet;

    QVBoxLayout *m_outer;
    QWidget *m_inlineHost;
    QVBoxLayout *m_inlineLayout;
    // The folded row.
    TappableRow *m_folded;
    QHBoxLayout *m_foldedRow;
    QWidget *m_foldedIcon;
    PaintedText *m_foldedTitle;
    PaintedText *m_foldedSummary;
    QWidget *m_foldedArrow;
    QWidget *m_foldedTrailingHolder;
    // The quick-pick row.
    QWidget *m_quick;
    QHBoxLayout *m_quickRow;
    QScrollArea *m_quickScroll;
    QHBoxLayout *m_quickStrip;
    QWidget *m_quickTrailingHolder;
    QToolButton *m_quickButton;
    QList<QuickPickDropdown *> m_quickItems;
    LinkedCoinScope *m_linkedCoin = nullptr;
};

// The content of the filter sheet: a header with the tune icon, the title and the live summary,
// a divider, and the borrowed controls in a scrolling area under a QuickPickHiddenScope.
class FilterBarSheet : public QWidget {
    Q_OBJECT
public:
    explicit FilterBarSheet(CollapsibleFilterBar *bar);
    ~FilterBarSheet() override;

    QString summaryText() const;
    QWidget *controls() const;
    bool holdsControls() const;

    QSize sizeHint() const override;

private:
    friend class CollapsibleFilterBar;
    void adopt(QWidget *controls);
    QWidget *release();

    QPointer<CollapsibleFilterBar> m_bar;
    PaintedText *m_title;
    PaintedText *m_summary;
    QScrollArea *m_scroll;
    QuickPickHiddenScope *m_scope;
    QPointer<QWidget> m_controls;
};

} // namespace ui
