/*
 * Spreads a numeric code over six line edits and reports it as one string. Each edit of a box
 * lands in onBoxTextChanged(), which reduces the text to digits, places them, moves the focus and
 * then emits the signals. The code's own writes to the boxes are made with m_distributing set, so
 * they do not come back in as user edits. Geometry is separate: relayout() recomputes it from the
 * width on every resize and show.
 */
#include "auth/six_digit_code_field.h"

#include "ui/keys.h"
#include "ui/style.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace auth {
namespace {

// Accepts only ASCII 0 to 9, so separators, letters and digits of other scripts fall out: "12-3a4"
// gives "1234".
QString codeBoxDigitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

} // namespace

SixDigitBoxLayout sixDigitBoxLayout(double offeredWidth)
{
    SixDigitBoxLayout layout;
    layout.gap = offeredWidth >= SixDigitCodeField::kWideFrom ? SixDigitCodeField::kWideGap : SixDigitCodeField::kNarrowGap;
    // At 320 px the gap is 8 and a box (320 - 40) / 6 = 46.7. At 200 px the gap is 6 and the
    // result 28.3 is raised to 36, so the row no longer fits.
    layout.boxWidth = std::clamp((offeredWidth - 5 * layout.gap) / SixDigitCodeField::kBoxes,
                                 SixDigitCodeField::kMinBoxWidth, SixDigitCodeField::kMaxBoxWidth);
    return layout;
}

SixDigitCodeField::SixDigitCodeField(QWidget *parent) : ui::Screen(parent)
{
    setObjectName(QString::fromLatin1(kField));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the row itself; a resizable scroll area would override that.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("six-digit-code-row"));
    ui::setStyleProperty(m_row, "role", QStringLiteral("plain"));
    for (int i = 0; i < kBoxes; ++i) {
        // No maximum length is set, because a pasted code must arrive whole in one box before it
        // can be spread.
        auto *box = ui::keyed(new QLineEdit(m_row), QString::fromLatin1(kBoxPrefix) + QString::number(i));
        box->setAlignment(Qt::AlignCenter);
        // Only a hint to on-screen keyboards; other characters can still arrive and are filtered
        // in onBoxTextChanged().
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString &text) { onBoxTextChanged(i, text); });
        // Enter moves on like the keyboard's "next"; the last box has nothing after it.
        if (i + 1 < kBoxes)
            connect(box, &QLineEdit::returnPressed, this, [this, i] { m_boxes[size_t(i + 1)]->setFocus(Qt::TabFocusReason); });
        m_boxes[size_t(i)] = box;
    }
    for (int i = 0; i + 1 < kBoxes; ++i)
        setTabOrder(m_boxes[size_t(i)], m_boxes[size_t(i + 1)]);
    m_scroll->setWidget(m_row);
    // Focus given to the field as a whole goes to the first box.
    setFocusProxy(m_boxes[0]);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(0);
    setFixedHeight(kBoxHeight);
    applyTextsAndStyle();
}

QString SixDigitCodeField::code() const
{
    QString code;
    for (const QLineEdit *box : m_boxes)
        code += box->text();
    return code;
}

void SixDigitCodeField::clear()
{
    // Mutes onBoxTextChanged(), so emptying the boxes emits neither changed nor completed.
    m_distributing = true;
    for (QLineEdit *box : m_boxes)
        box->clear();
    m_distributing = false;
}

bool SixDigitCodeField::scrollsSideways() const { return m_row->width() > m_scroll->viewport()->width(); }

int SixDigitCodeField::firstEmptyBox() const
{
    for (int i = 0; i < kBoxes; ++i)
        if (m_boxes[size_t(i)]->text().isEmpty())
            return i;
    // With no box empty, the last one stands in, so the result is always a valid index.
    return kBoxes - 1;
}

void SixDigitCodeField::onBoxTextChanged(int i, const QString &text)
{
    // The writes below trigger textChanged again; this guard stops them from recursing.
    if (m_distributing)
        return;
    const QString digits = codeBoxDigitsOf(text);
    m_distributing = true;
    if (digits.isEmpty()) {
        m_boxes[size_t(i)]->clear();
    } else if (digits.size() == 1) {
        // Rewrites the box only if other characters came with the digit, as when "a5" becomes "5".
        if (m_boxes[size_t(i)]->text() != digits)
            m_boxes[size_t(i)]->setText(digits);
        m_boxes[size_t(i)]->setCursorPosition(1);
    } else {
        // Everything from this box on is cleared first, including boxes the new digits will not
        // reach. Typing 7 after the 5 in box 1 gives "57": box 1 keeps 5, box 2 gets 7 and boxes 3
        // to 5 end up empty. Digits past the last box are dropped.
        for (int j = i; j < kBoxes; ++j)
            m_boxes[size_t(j)]->clear();
        for (int k = 0; k < digits.size() && i + k < kBoxes; ++k)
            m_boxes[size_t(i + k)]->setText(digits.mid(k, 1));
    }
    m_distributing = false;

    const QString now = code();
    // Each box now holds at most one digit, so a length of six means that all are filled.
    if (now.size() == kBoxes) {
        if (m_boxes[kBoxes - 1]->hasFocus())
            m_boxes[kBoxes - 1]->clearFocus();
    } else if (!digits.isEmpty()) {
        QLineEdit *next = m_boxes[size_t(firstEmptyBox())];
        next->setFocus(Qt::OtherFocusReason);
        ensureBoxVisible(next);
    }
    // Emitted after the boxes have settled, and before completed, so a listener to both hears of
    // the change first.
    Q_EMIT changed(now);
    if (now.size() == kBoxes)
        Q_EMIT completed(now);
}

bool SixDigitCodeField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace) {
        const auto found = std::find(m_boxes.begin(), m_boxes.end(), watched);
        const int i = int(found - m_boxes.begin());
        // Only an empty box after the first is handled here; in a filled box Backspace does its
        // usual work.
        if (found != m_boxes.end() && i > 0 && (*found)->text().isEmpty()) {
            QLineEdit *before = m_boxes[size_t(i - 1)];
            m_distributing = true;
            before->clear();
            m_distributing = false;
            before->setFocus(Qt::OtherFocusReason);
            ensureBoxVisible(before);
            // The clearing above was muted, so the change is reported by hand. Returning true then
            // keeps the key press from the box.
            Q_EMIT changed(code());
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn)
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            ensureBoxVisible(box);
    return ui::Screen::eventFilter(watched, event);
}

// Scrolls no further than needed. With 200 px visible, a last box spanning 210 to 246 moves the
// bar to 46.
void SixDigitCodeField::ensureBoxVisible(QLineEdit *box)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    const int visible = m_scroll->viewport()->width();
    const int left = box->x(), right = box->x() + box->width();
    if (left < bar->value())
        bar->setValue(left);
    else if (right > bar->value() + visible)
        bar->setValue(right - visible);
}

void SixDigitCodeField::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    relayout();
}

void SixDigitCodeField::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    relayout();
    // Only the first show takes the focus, so showing the field again leaves it where it is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_boxes[0]->setFocus(Qt::OtherFocusReason);
    }
}

void SixDigitCodeField::relayout()
{
    m_layout = sixDigitBoxLayout(width());
    // Rounding down to whole pixels keeps the row within the width: at 320 px, six boxes of 46 and
    // five gaps of 8 make 316, leaving 2 px on the left.
    const int box = int(std::floor(m_layout.boxWidth));
    const int gap = int(m_layout.gap);
    const int rowWidth = kBoxes * box + (kBoxes - 1) * gap;
    const bool overflow = rowWidth > width();
    const int scrollBar = overflow ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    // The boxes sit centred when they fit; otherwise the row starts at the left edge and scrolls.
    const int left = overflow ? 0 : (width() - rowWidth) / 2;
    m_row->setFixedSize(std::max(rowWidth, width()), kBoxHeight);
    for (int i = 0; i < kBoxes; ++i)
        m_boxes[size_t(i)]->setGeometry(left + i * (box + gap), 0, box, kBoxHeight);
    // The height grows by the scroll bar so that it does not cover the boxes. It follows from the
    // width, so a resize caused here settles on the same value.
    setFixedHeight(kBoxHeight + scrollBar);
    m_scroll->setGeometry(0, 0, width(), kBoxHeight + scrollBar);
}

void SixDigitCodeField::retranslate()
{
    // Screen readers hear "1", "2", ... for the boxes after the field's own label.
    for (int i = 0; i < kBoxes; ++i)
        m_boxes[size_t(i)]->setAccessibleName(QString::number(i + 1));
}

void SixDigitCodeField::restyle()
{
    const QFont digits = ui::font(ui::TextRole::Title);
    for (QLineEdit *box : m_boxes)
        box->setFont(digits);
}

} // namespace auth
