#pragma once
// The target controls of the new-trade form: the ROI slider row under a stop-loss or take-profit
// field, a leverage preset chip and the box of the entry-price deviation warning. Each shows what
// the form computes with the target calculator and reports what the user asked for.
#include "trades/book/trade_targets.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QVariantAnimation;

namespace trades {

inline constexpr int kLeverageChipHeight = 34;
inline constexpr int kLeverageChipAnimationMs = 200;
inline constexpr int kRoiLabelMaxWidth = 240;
inline constexpr int kWarningBoxPadding = 10;
inline constexpr int kWarningBoxIconSize = 20;
// The slider works in hundredths of a percent: it has no steps of its own.
inline constexpr int kRoiSliderScale = 100;

// One row per target field: the slider from 1 to the side's maximum and the ROI label beside it;
// the stop-loss row also has the isolated liquidation warning below.
class RoiSliderRow : public QWidget {
    Q_OBJECT
public:
    // `kind`: "sl", "tp", "tp2" or "tp3"; `moved` gets the whole-number ROI the user chose.
    RoiSliderRow(const QString &kind, std::function<void(int roi)> moved, QWidget *parent = nullptr);

    // Shows the target `targetText` under the form's inputs; texts are the form's own.
    void update(const TradeTargetInputs &in, const QString &targetText);

    QSlider *slider() const { return m_slider; }
    QLabel *roiLabel() const { return m_label; }
    QLabel *warningLabel() const { return m_warning; }

private:
    QString m_kind;
    TargetSide m_side;
    std::function<void(int)> m_moved;
    QSlider *m_slider = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_warning = nullptr;
    bool m_setting = false;
};

// A leverage preset: its label ("20x"), selected when the leverage text is exactly the preset.
class LeverageChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit LeverageChip(int preset, QWidget *parent = nullptr);
    int preset() const { return m_preset; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_preset;
    bool m_selected = false;
    qreal m_mix = 0;  // 0: plain, 1: selected
    QVariantAnimation *m_animation;
};

// The orange box with a warning icon and a text.
class DeviationWarningBox : public QWidget {
    Q_OBJECT
public:
    explicit DeviationWarningBox(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace trades
