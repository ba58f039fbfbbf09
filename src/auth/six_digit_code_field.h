#pragma once
// The six-box numeric code input of every code entry (authenticator codes, reset codes). Each box
// takes one digit; typing moves on to the next empty box, a paste (or a digit typed into a full
// box) is spread over the boxes from the one it went into, Backspace in an empty box clears the
// one before. Where even the narrowest boxes do not fit, the row scrolls sideways.
#include "ui/screen.h"

#include <array>

class QLineEdit;
class QScrollArea;

namespace auth {

// The row's geometry at an offered width.
struct SixDigitBoxLayout {
    double gap = 0;       // 8 from 300 px on, else 6
    double boxWidth = 0;  // (width - 5 gaps) / 6, clamped to 36..48
};
SixDigitBoxLayout sixDigitBoxLayout(double offeredWidth);

class SixDigitCodeField : public ui::Screen {
    Q_OBJECT
public:
    static constexpr int kBoxes = 6;
    static constexpr double kMinBoxWidth = 36;
    static constexpr double kMaxBoxWidth = 48;
    static constexpr int kBoxHeight = 56;
    static constexpr double kWideGap = 8;
    static constexpr double kNarrowGap = 6;
    static constexpr double kWideFrom = 300;
    // Box i carries the key kBoxPrefix + i.
    static constexpr char kBoxPrefix[] = "six-digit-code-box-";
    static constexpr char kField[] = "six-digit-code-field";

    explicit SixDigitCodeField(QWidget *parent = nullptr);

    // The six boxes' texts, left to right.
    QString code() const;
    QLineEdit *box(int i) const { return m_boxes[size_t(i)]; }
    // Empties every box without reporting a change.
    void clear();
    // The geometry in force (for tests and screenshots).
    SixDigitBoxLayout currentLayout() const { return m_layout; }
    bool scrollsSideways() const;

Q_SIGNALS:
    // Every change, with the whole code.
    void changed(const QString &code);
    // A change that left six digits.
    void completed(const QString &code);

protected:
    void retranslate() override;
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onBoxTextChanged(int i, const QString &text);
    void relayout();
    int firstEmptyBox() const;
    void ensureBoxVisible(QLineEdit *box);

    QScrollArea *m_scroll;
    QWidget *m_row;
    std::array<QLineEdit *, kBoxes> m_boxes{};
    SixDigitBoxLayout m_layout;
    bool m_distributing = false;
    bool m_focusedOnce = false;
};

} // namespace auth
