#pragma once
// A small pill-shaped label in a colour: the colour at 12 % fills it and at 60 % draws its 1 px
// border; an optional icon before and after the text (at most two lines). A tappable chip takes
// the focus and reacts to a click, Space and Enter. ToneBadge is a coloured status word that
// becomes such a chip when emphasised.
#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class QPixmap;

namespace ui {

class PaintedText;
class WindowSizeWatch;

enum class AppChipSize { Small, Regular, Large };

struct ChipMetrics {
    int emphasisedWeight;
    int paddingH, paddingV;
    int iconSize;
    int gapAfterIcon;
    double baseFontPx;
};
ChipMetrics chipMetrics(AppChipSize size);

// The filled and bordered pill of a chip of a size and colour at a pixel ratio, drawn once and
// shared by every chip that looks alike (an antialiased path fill costs far more than a blit).
QPixmap chipPillPixmap(QSize size, qreal ratio, const QColor &color);

inline constexpr double kChipFillOpacity = 0.12;
inline constexpr double kChipBorderOpacity = 0.60;
inline constexpr int kChipTrailingGap = 3;
inline constexpr int kNarrowWindowWidth = 600;  // short labels below this window width

class InfoChip : public QWidget {
    Q_OBJECT
public:
    explicit InfoChip(const QString &label = QString(), const QColor &color = QColor(), QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    // Shown instead of the label while the window is narrower than 600 px.
    void setShortLabel(const QString &shortLabel);
    QString shownText() const;
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // The colour of the label while it is not emphasised; without one the theme's text colour
    // (a chip inside a subtree of another theme passes that theme's).
    void setTextColor(std::optional<QColor> color);
    // Material icon names; empty: none.
    void setIcon(const QString &name);
    void setTrailingIcon(const QString &name);
    void setChipSize(AppChipSize size);
    void setEmphasised(bool emphasised);
    // Shown as plain text.
    void setTooltip(const QString &text);
    void setSemanticLabel(const QString &text);
    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }
    void setMaxWidth(int px);
    PaintedText *textPart() const { return m_text; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void restyle();
    void refreshText();

    QString m_label;
    QString m_shortLabel;
    QColor m_color;
    std::optional<QColor> m_textColor;
    QString m_iconName;
    QString m_trailingName;
    AppChipSize m_size = AppChipSize::Regular;
    bool m_emphasised = false;
    bool m_tappable = false;
    PaintedText *m_text;
    QLabel *m_trailing;
    WindowSizeWatch *m_watch;
};

// A regular, plain chip whose tooltip and semantic label are the full label; below 600 px of
// window width it shows the short label when one is given.
InfoChip *newResponsiveInfoChip(const QString &icon, const QString &label, const QColor &color,
                                const QString &shortLabel = QString());

class ToneBadge : public QWidget {
    Q_OBJECT
public:
    ToneBadge(const QString &text, const QColor &color, bool emphasised, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setColor(const QColor &color);
    void setEmphasised(bool emphasised);
    bool isEmphasised() const { return m_emphasised; }
    InfoChip *chip() const { return m_chip; }
    PaintedText *plainText() const { return m_plain; }

private:
    void refresh();

    QString m_text;
    QColor m_color;
    bool m_emphasised;
    InfoChip *m_chip;
    PaintedText *m_plain;
    WindowSizeWatch *m_watch;
};

} // namespace ui
