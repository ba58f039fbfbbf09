#pragma once
// The small chips of the chart header: one painted, focusable chip (the timeframe chips and the
// indicator shortcuts share it), and the timeframe chip row with the timeframe labels.
#include <QAbstractButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace l10n {
class AppLocalizations;
}

namespace chart {

// The label of a timeframe code: "1W", "1M", "1Q", "1Y" (and their Malay and Chinese forms), any
// other code as it stands.
QString timeframeDisplayLabel(const QString &code, const l10n::AppLocalizations &l);

struct HeaderChipLook {
    int paddingH = 8;
    int paddingV = 6;
    int radius = 6;
    double fillOpacity = 0.16;  // of the primary colour, while selected
    bool bordered = false;      // a 1 px border at 60 % (primary while selected, faint otherwise)
};

class HeaderChip : public QAbstractButton {
    Q_OBJECT
public:
    HeaderChip(const QString &text, const HeaderChipLook &look, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setFontPx(double px);
    // A lock icon before the label, a child keyed `lockKey`.
    void setLocked(bool locked, const QString &lockKey = QString());
    QWidget *lockIcon() const;
    bool isLocked() const { return m_locked; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont chipFont() const;
    void placeLock();

    HeaderChipLook m_look;
    bool m_selected = false;
    bool m_locked = false;
    double m_fontPx = 12;
    QLabel *m_lock = nullptr;
};

// Makes a row that scrolls sideways reachable by mouse: over it the wheel scrolls it sideways
// (while there is more of it to see), and with `thumb` its thin scroll thumb shows while it
// overflows (in room the row keeps below its content).
void scrollSidewaysOnWheel(QScrollArea *area, bool thumb = true);
// A frameless, plain scroll area for such a row, sized to its content and never scrolled upright.
QScrollArea *newSidewaysScroll(bool thumb = true);

// One horizontally scrolling row of timeframe chips, in the order offered, 2 px apart; the chip
// of the current timeframe is selected and ignores taps. The wheel over the row and Tab bring
// every chip into view.
class TimeframeChips : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "candlestick-timeframes";
    static QString optionKey(const QString &code);  // "candlestick-timeframe-option:" + code

    TimeframeChips(bool compact, std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);
    void setTimeframes(const QStringList &codes, const std::optional<QString> &current);
    QList<HeaderChip *> chips() const { return m_chips; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void retranslate();
    void fitHeight();

    bool m_compact;
    std::function<void(const QString &)> m_onSelect;
    QStringList m_codes;
    std::optional<QString> m_current;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QList<HeaderChip *> m_chips;
};

} // namespace chart
