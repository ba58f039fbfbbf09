#pragma once
// The drawing toolbar: the tool buttons, the position and range menu and the actions on drawings
// (Fibonacci settings, undo, redo, edit text, delete, colour, clear all, help tip). It keeps no
// drawing state: every change of the controller rebuilds it from the controller. Three forms: the
// vertical strip beside the price panel, one button that opens the "Drawing tools" sheet (narrow
// windows), and the action buttons alone flowing in rows (inside that sheet).
#include "chart/drawings/chart_drawing.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QToolButton;
class QFrame;

namespace drawings {

class DrawingController;

// Opens the text dialog of a text drawing over `context`; gives the trimmed new text, or none
// when the user cancels.
QCoro::Task<std::optional<QString>> showDrawingTextDialog(QWidget *context, QString initialText = {});
// The text a text drawing keeps: leading and trailing blanks, tabs and line breaks removed.
QString trimDrawingText(const QString &text);

class DrawingToolbar : public QWidget {
    Q_OBJECT
public:
    enum class Form { Strip, Compact, Wrapped };
    using FibonacciOpener = std::function<QCoro::Task<void>(ChartDrawing)>;
    using ColourPicker = std::function<QCoro::Task<std::optional<quint32>>(QWidget *, quint32)>;
    using TextPrompt = std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)>;

    static constexpr char kScroll[] = "drawing-toolbar-scroll";
    static constexpr char kPositionRangeMenu[] = "drawing-position-range-menu";
    static constexpr char kClearAll[] = "drawing-clear-all";
    static constexpr char kToolPrefix[] = "drawing-tool-";
    static constexpr char kOpenSheet[] = "drawing-toolbar-open-sheet";
    static constexpr char kSheet[] = "drawing-toolbar-sheet";
    static constexpr char kFibonacciSettings[] = "drawing-toolbar-fibonacci-settings";
    static constexpr char kUndo[] = "drawing-toolbar-undo";
    static constexpr char kRedo[] = "drawing-toolbar-redo";
    static constexpr char kEditText[] = "drawing-toolbar-edit-text";
    static constexpr char kDeleteSelected[] = "drawing-toolbar-delete";
    static constexpr char kColourMenu[] = "drawing-toolbar-colour";
    static constexpr char kHelp[] = "drawing-toolbar-help";
    static constexpr char kClearDialog[] = "drawing-clear-all-dialog";
    static constexpr char kClearConfirm[] = "drawing-clear-all-confirm";
    static constexpr char kClearCancel[] = "drawing-clear-all-cancel";
    static constexpr char kOpenPaletteValue[] = "-1";

    static QString toolKey(DrawingTool tool);
    static const std::vector<quint32> &colourPresets();

    DrawingToolbar(DrawingController &controller, Form form, FibonacciOpener openFibonacciSettings,
                   QWidget *parent = nullptr);

    // The colour dialog and the text dialog; tests put their own in.
    void setColourPicker(ColourPicker picker) { m_pickColour = std::move(picker); }
    void setTextPrompt(TextPrompt prompt) { m_askText = std::move(prompt); }

    // The drawing's colour when one is selected, else the colour new drawings get.
    quint32 currentColour() const;

private:
    void build();
    void rebuild();
    void retranslate();
    QToolButton *iconButton(const char *key);
    std::optional<ChartDrawing> selectedDrawing() const;
    bool stillShown() const;
    QCoro::Task<void> choosePositionRangeTool();
    QCoro::Task<void> chooseColour();
    QCoro::Task<void> editText();
    QCoro::Task<void> clearAll();
    QCoro::Task<void> openSheet();

    QPointer<DrawingController> m_controller;
    Form m_form;
    FibonacciOpener m_openFibonacci;
    ColourPicker m_pickColour;
    TextPrompt m_askText;

    QScrollArea *m_scroll = nullptr;
    QToolButton *m_openSheet = nullptr;
    std::vector<std::pair<DrawingTool, QToolButton *>> m_toolButtons;
    QToolButton *m_groupButton = nullptr;
    QToolButton *m_fibonacci = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_redo = nullptr;
    QToolButton *m_editText = nullptr;
    QToolButton *m_delete = nullptr;
    QToolButton *m_colour = nullptr;
    QToolButton *m_clearAll = nullptr;
    QToolButton *m_help = nullptr;
};

} // namespace drawings
