#pragma once
// The places of the sub-panel column under the price panel: one slot per shown panel id, which
// holds its panel while it lies near the viewport and keeps its height and key either way; the
// controls at the start of every panel header (drag handle, full-screen toggle, or the move and
// remove buttons in panel edit mode); and the scroll offsets kept while a panel is full screen.
#include "chart/panels/indicator_panel.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QToolButton;

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;

// "price-panel-drag:" + id, "price-panel-fullscreen:" + id, "price-panel-" + up|down|remove + ":" + id.
QString panelDragKey(const QString &panelId);
QString panelFullScreenKey(const QString &panelId);
QString panelEditButtonKey(const QString &button, const QString &panelId);
// "price-" + id + "-panel-slot".
QString panelSlotViewKey(const QString &panelId);

// What the slots and their header controls read of the chart screen.
struct PanelSlotContext {
    PriceChartState *state = nullptr;
    QStringList shownPanels;  // the panel order's shown ids
    bool editMode = false;
    std::optional<QString> fullScreenPanel;
    // Enters or leaves full screen for a panel; the button is where the enclosing scroll views
    // are looked up from.
    std::function<void(const QString &panelId, QWidget *button)> toggleFullScreen;
};

// The leading controls of a panel header, or nothing when the id is not shown.
QWidget *buildPanelHeaderControls(const PanelSlotContext &context, const QString &panelId,
                                  const l10n::AppLocalizations &texts);

// The generic panel's inputs of a panel id whose builder draws through it; nothing for the ids
// whose panels are built elsewhere or not yet.
std::optional<IndicatorPanelSpec> buildPanelSpec(const QString &panelId, PriceChartState &state,
                                                 const l10n::AppLocalizations &texts);

// One panel's place in the column.
class PanelSlotView : public QFrame {
    Q_OBJECT
public:
    explicit PanelSlotView(QString panelId, QWidget *parent = nullptr);
    ~PanelSlotView() override;

    const QString &panelId() const { return m_id; }
    // Builds or updates the panel while `nearViewport`, else lets it go.
    void refresh(const PanelSlotContext &context, bool nearViewport);
    // The crosshair moved and nothing else: a built panel whose build reads the crosshair candle
    // only in its header takes its new header; any other is refreshed.
    void followCrosshair(const PanelSlotContext &context);
    // The price panel's room at its left, kept free here too.
    void setLeftRoom(int px);
    IndicatorPanel *panel() const { return m_panel; }
    // The child: the panel, an empty view for an id without a builder, or nothing.
    QWidget *content() const { return m_content; }

private:
    void dropContent();

    QString m_id;
    QWidget *m_room = nullptr;
    QWidget *m_content = nullptr;
    IndicatorPanel *m_panel = nullptr;
    QString m_controlsConfig;
};

// The offsets of every scroll view enclosing a widget, innermost first.
struct SavedScrollOffset {
    QPointer<QAbstractScrollArea> area;
    int vertical = 0;
    int horizontal = 0;
};
std::vector<SavedScrollOffset> enclosingScrollOffsets(const QWidget *from);
// Jumps each view still there back to its offset, clamped to its current extent.
void restoreScrollOffsets(const std::vector<SavedScrollOffset> &offsets);

} // namespace chart
