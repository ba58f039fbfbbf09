#pragma once
// The Fibonacci settings: one Fibonacci drawing's style, labels, shading, colours and levels, its
// two anchors (the Anchors tab) and the timeframe groups it shows on, plus its lock. The dialog
// works on a copy (`edited`); every change replaces the controller's preview drawing, so the chart
// shows it at once, and nothing is stored until Save, which stores the copy as one undoable change
// and, when asked, keeps its options and colour as the defaults of new drawings. However the
// dialog closes, the preview is cleared afterwards.
//
// The dialog belongs to the document it was opened on: it previews and stores only while the
// controller is not disposed, still has the storage key of the opening and still holds a drawing
// of that id. A reload of the same document (the other chart of the symbol saved) keeps it
// working; another symbol, account or workspace, or the drawing gone, ends that.
#include "chart/drawings/chart_drawing.h"
#include "chart/drawings/fib_anchors_tab.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace ui {
class ColorSwatch;
class FormField;
class PaintedText;
}

namespace drawings {

class DrawingController;

// The colour dialog (tests put their own in): the chosen ARGB colour, or none when cancelled.
using FibColourPicker = std::function<QCoro::Task<std::optional<quint32>>(QWidget *, quint32)>;

struct FibSettingsDialogParams {
    QPointer<DrawingController> controller;
    ChartDrawing drawing;  // as stored when the dialog opened
    QString storageKey;
    QString timeZoneName;
    std::vector<double> candleTimes, candleHighs, candleLows;
};

// From this window width on the settings open as a side dialog, below it as a bottom sheet.
inline constexpr int kFibSideDialogMinWindowWidth = 700;
inline constexpr int kFibSideDialogWidth = 560;
inline constexpr double kFibSideDialogHeightShare = 0.88;
inline constexpr double kFibSheetHeightShare = 0.95;
inline constexpr int kFibMaxLevels = 24;
inline constexpr double kFibMaxRatio = 10.0;
inline constexpr int kFibTabHeight = 56;
inline constexpr int kFibSwatchSize = 20;
inline constexpr int kFibLevelSwatchSize = 24;

class FibonacciSettingsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "fib-settings-dialog";
    static constexpr char kTitle[] = "fib-settings-title";
    static constexpr char kClose[] = "fib-close";
    static constexpr char kTabs[] = "fib-tabs";
    static constexpr char kValidation[] = "fib-validation";
    static constexpr char kLock[] = "fib-lock";
    static constexpr char kSaveAsDefault[] = "fib-save-default";
    static constexpr char kReset[] = "fib-reset";
    static constexpr char kCancel[] = "fib-cancel";
    static constexpr char kSave[] = "fib-save";
    static constexpr char kExtendLeft[] = "fib-extend-left";
    static constexpr char kExtendRight[] = "fib-extend-right";
    static constexpr char kLineColor[] = "fib-line-color";
    static constexpr char kWidth[] = "fib-width";
    static constexpr char kStylePrefix[] = "style-";
    static constexpr char kOpacity[] = "fib-opacity";
    static constexpr char kPriceLabels[] = "fib-price-labels";
    static constexpr char kPercentLabels[] = "fib-percent-labels";
    static constexpr char kDecimalLabels[] = "fib-decimal-labels";
    static constexpr char kRightLabels[] = "fib-right-labels";
    static constexpr char kTrendLine[] = "fib-trend-line";
    static constexpr char kShade[] = "fib-shade";
    static constexpr char kBackgroundColor[] = "fib-background-color";
    static constexpr char kBackgroundOpacity[] = "fib-background-opacity";
    static constexpr char kOneColor[] = "fib-one-color";
    static constexpr char kAddLevel[] = "fib-add-level";
    static constexpr char kLevelPrefix[] = "fib-level-";
    static constexpr char kLevelEnabledPrefix[] = "fib-level-enabled-";
    static constexpr char kLevelColorPrefix[] = "fib-level-color-";
    static constexpr char kLevelRemovePrefix[] = "fib-level-remove-";
    static constexpr char kShared[] = "fib-shared";
    static constexpr char kSelectAll[] = "fib-select-all";
    static constexpr char kGroupPrefix[] = "fib-group-";

    // "fib-level-<i>-<generation>", the key of a level's ratio field.
    static QString levelKey(int index, int generation);

    explicit FibonacciSettingsDialog(FibSettingsDialogParams params, QWidget *parent = nullptr);
    ~FibonacciSettingsDialog() override;

    void setColourPicker(FibColourPicker picker) { m_pickColour = std::move(picker); }

    const ChartDrawing &edited() const { return m_edited; }
    const QTimeZone &location() const { return m_location; }
    bool invalid() const { return m_invalid; }
    bool saveAsDefault() const { return m_saveAsDefault; }
    int levelRowsGeneration() const { return m_levelRowsGeneration; }
    const std::set<int> &invalidLevelRows() const { return m_invalidLevelRows; }
    FibAnchorsTab *anchorsTab() const { return m_anchors; }

    // The one entry of every change: the working copy, then the chart's preview.
    void setEditedDrawing(ChartDrawing drawing);
    // Whether the controller still shows the document and drawing the dialog was opened on.
    bool controllerHoldsDrawing() const;
    void reset();
    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct LevelRow {
        QWidget *row = nullptr;
        QCheckBox *enabled = nullptr;
        ui::FormField *ratio = nullptr;
        ui::ColorSwatch *swatch = nullptr;
        QToolButton *remove = nullptr;
    };

    void initState();
    QWidget *buildStyleTab();
    QWidget *buildVisibilityTab();
    QWidget *scrolled(QWidget *content);
    void retranslate();
    void restyle();
    void refresh();
    void syncLevelRows();
    void appendLevelRow(int index);
    void onRatioEdited(int index, const QString &text);
    bool validateStyleForm();
    void changeOptions(const std::function<void(FibSettings &)> &change);
    FibSettings options() const;
    void close();
    bool stillShown() const;
    QCoro::Task<void> chooseDrawingColour();
    QCoro::Task<void> chooseBackgroundColour();
    QCoro::Task<void> chooseLevelColour(int index);

    FibSettingsDialogParams m_params;
    FibColourPicker m_pickColour;
    ChartDrawing m_edited;
    QTimeZone m_location;
    bool m_saveAsDefault = false;
    bool m_invalid = false;
    bool m_saving = false;
    int m_levelRowsGeneration = 0;
    std::set<int> m_invalidLevelRows;
    bool m_focusedOnce = false;

    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    ui::PaintedText *m_validationText = nullptr;
    QCheckBox *m_lock = nullptr;
    QCheckBox *m_saveDefault = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    FibAnchorsTab *m_anchors = nullptr;

    QCheckBox *m_extendLeft = nullptr;
    QCheckBox *m_extendRight = nullptr;
    QLabel *m_lineColorLabel = nullptr;
    QPushButton *m_lineColor = nullptr;
    QLabel *m_widthLabel = nullptr;
    QSlider *m_width = nullptr;
    QLabel *m_styleLabel = nullptr;
    QComboBox *m_style = nullptr;
    QLabel *m_opacityLabel = nullptr;
    QSlider *m_opacity = nullptr;
    QCheckBox *m_price = nullptr;
    QCheckBox *m_percent = nullptr;
    QCheckBox *m_decimal = nullptr;
    QCheckBox *m_right = nullptr;
    QCheckBox *m_trend = nullptr;
    QCheckBox *m_background = nullptr;
    QWidget *m_backgroundColorRow = nullptr;
    QLabel *m_backgroundColorLabel = nullptr;
    QPushButton *m_backgroundColor = nullptr;
    QLabel *m_backgroundOpacityLabel = nullptr;
    QSlider *m_backgroundOpacity = nullptr;
    QCheckBox *m_oneColor = nullptr;
    QLabel *m_levelsHeading = nullptr;
    QVBoxLayout *m_levelsColumn = nullptr;
    std::vector<LevelRow> m_levelRows;
    int m_rowsGeneration = -1;
    QPushButton *m_addLevel = nullptr;

    QCheckBox *m_shared = nullptr;
    QLabel *m_sharedNote = nullptr;
    QWidget *m_groupsBox = nullptr;
    QCheckBox *m_selectAll = nullptr;
    std::vector<std::pair<QString, QCheckBox *>> m_groups;
};

// Opens the settings of a Fibonacci drawing over the window of `context` and returns when they
// have closed. Nothing happens while another settings dialog previews (the controller has a
// preview drawing), for another tool, or when the controller no longer holds the drawing.
QCoro::Task<void> openFibonacciSettings(QWidget *context, DrawingController &controller, ChartDrawing drawing,
                                        std::vector<double> candleHighs, std::vector<double> candleLows,
                                        std::vector<double> candleTimes, QString timeZoneName,
                                        FibColourPicker pickColour = {});

// The rectangle of the side dialog and of the bottom sheet in a window of `size`.
QRect fibSideDialogRect(QSize window);
QRect fibBottomSheetRect(QSize window);

} // namespace drawings
