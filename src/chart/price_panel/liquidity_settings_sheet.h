#pragma once
// The "Liquidity settings" sheet: edits a working copy of the liquidity settings with the result
// visible at once (palette preview, custom colours) and hands it back only on "Done"; any other
// way of closing it gives nothing and leaves the chart's settings as they were.
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace ui {
class ColorSwatch;
class SegmentButton;
class SegmentedChoice;
class FlowLayout;
}

namespace indicators {

class LiquidityScalePreview;

using LiquidityPriceText = std::function<QString(double)>;
// Opens a colour picker with an ARGB value; completes with the chosen one or nothing.
using LiquidityColorPicker = std::function<QCoro::Task<std::optional<quint32>>(QWidget *context, quint32 initialArgb)>;

class LiquiditySettingsSheet : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kSheet[] = "liquidity-settings-sheet";
    static constexpr char kHeatmapSwitch[] = "liquidity-heatmap-switch";
    static constexpr char kLadderSwitch[] = "liquidity-ladder-switch";
    static constexpr char kRange[] = "liquidity-range";
    static constexpr char kBand[] = "liquidity-band";
    static constexpr char kMinLevel[] = "liquidity-min-level";
    static constexpr char kOpacity[] = "liquidity-opacity";
    static constexpr char kClip[] = "liquidity-clip";
    static constexpr char kClipValue[] = "liquidity-clip-value";
    static constexpr char kClipHint[] = "liquidity-clip-hint";
    static constexpr char kScalePrefix[] = "liquidity-scale-";  // followed by the palette name
    static constexpr char kScalePreview[] = "liquidity-scale-preview";
    static constexpr char kCustomPrefix[] = "liquidity-custom-";  // followed by the stop's index
    static constexpr char kAddColour[] = "liquidity-add-colour";
    static constexpr char kRemoveColour[] = "liquidity-remove-colour";
    static constexpr char kBidColour[] = "liquidity-bid-colour";
    static constexpr char kAskColour[] = "liquidity-ask-colour";
    static constexpr char kBids[] = "liquidity-bids";
    static constexpr char kAsks[] = "liquidity-asks";
    static constexpr char kPulled[] = "liquidity-pulled";
    static constexpr char kPulledMultiple[] = "liquidity-pulled-multiple";
    static constexpr char kReset[] = "liquidity-reset";
    static constexpr char kDone[] = "liquidity-done";

    // `bucketSize` is the order-book feed's bucket size, none while it has not chosen one;
    // `picker` defaults to the application's colour dialog.
    LiquiditySettingsSheet(LiquiditySettings initial, std::optional<double> bucketSize, LiquidityPriceText formatPrice,
                           LiquidityColorPicker picker = {}, QWidget *parent = nullptr);

    const LiquiditySettings &settings() const { return m_settings; }
    // The palette in use for the working copy.
    QList<quint32> resolvedPalette() const { return resolveLiquidityPalette(m_settings); }

Q_SIGNALS:
    // "Done" was pressed with this value.
    void finished(const indicators::LiquiditySettings &settings);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void edit(const LiquiditySettingsEdit &change);
    void showSettings();
    void rebuildCustomEditor();
    void chooseScale(const QString &name);
    void editCustomColors(const std::function<void(QList<quint32> &)> &change);
    QCoro::Task<void> pickStopColour(int index);
    QCoro::Task<void> pickSideColour(bool bid);

    LiquiditySettings m_settings;
    std::optional<double> m_bucketSize;
    LiquidityPriceText m_formatPrice;
    LiquidityColorPicker m_picker;

    QLabel *m_title;
    QCheckBox *m_heatmap;
    QCheckBox *m_ladder;
    QLabel *m_rangeLabel, *m_bandLabel, *m_minLevelLabel, *m_opacityLabel, *m_clipLabel;
    ui::SegmentedChoice *m_range, *m_band, *m_minLevel, *m_opacity;
    QSlider *m_clip;
    QLabel *m_clipValue, *m_clipHint;
    QLabel *m_coloursHeading;
    ui::FlowLayout *m_chipFlow;
    QList<ui::SegmentButton *> m_scaleChips;
    LiquidityScalePreview *m_preview;
    QLabel *m_thin, *m_heavy;
    QWidget *m_customEditor;
    ui::FlowLayout *m_customRow;
    QList<quint32> m_editorStops;  // the stops the custom editor shows
    ui::ColorSwatch *m_bidSwatch, *m_askSwatch;
    QLabel *m_bidLabel, *m_askLabel;
    QCheckBox *m_bids, *m_asks, *m_pulled;
    QWidget *m_pulledGroup;
    QLabel *m_pulledMultipleLabel;
    ui::SegmentedChoice *m_pulledMultiple;
    QLabel *m_note;
    QPushButton *m_reset, *m_done;
};

// Opens the sheet over the window of `context`; completes with the edited settings on "Done",
// with nothing when it is dismissed in any other way.
QCoro::Task<std::optional<LiquiditySettings>> showLiquiditySettingsSheet(QWidget *context, LiquiditySettings initial,
                                                                          std::optional<double> bucketSize,
                                                                          LiquidityPriceText formatPrice = {},
                                                                          LiquidityColorPicker picker = {});

} // namespace indicators
