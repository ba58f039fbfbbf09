/*
 * Builds a card that stands in for a failed section: icon, title and error text in one column
 * inside a vertical scroll area. The text is fixed at construction, while the title follows the
 * language through retranslate(), and the icon and the text's height limit follow the theme
 * through restyle(). errorWidgetFor() makes such a card from an error, and reportWidgetError()
 * writes the failure to the debug log; neither calls the other.
 */
#include "ui/widgets/section_error_card.h"

#include "ui/screen.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/shared_texts.h"

#include <QDebug>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

namespace {
// Limits both the number of lines kept from the message and, in restyle(), the height of its
// label.
constexpr int kSectionErrorMaxLines = 12;
} // namespace

SectionErrorCard::SectionErrorCard(const QString &message, QWidget *parent) : Card(parent)
{
    setObjectName(QStringLiteral("section-error-card"));
    setTone(Tone::Error);
    body()->setContentsMargins(kSpacingM, kSpacingM, kSpacingM, kSpacingM);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("app-error-details-scroll"));
    setStyleProperty(scroll, "role", QStringLiteral("plain"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With a resizable content widget this holds the column to the visible width, so long lines
    // wrap instead of running off sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_icon);
    layout->addSpacing(kSpacingS);
    m_title = label(TextRole::BodyStrong);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addSpacing(kSpacingXs);
    m_message = label(TextRole::BodySmall);
    m_message->setObjectName(QStringLiteral("app-error-message"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    // At most 12 lines, the rest cut with an ellipsis.
    QStringList lines = message.split(QLatin1Char('\n'));
    // A message of 15 lines keeps the first 12, with the ellipsis on the twelfth; one of exactly
    // 12 stays whole. message() returns the shortened text.
    if (lines.size() > kSectionErrorMaxLines) {
        lines = lines.mid(0, kSectionErrorMaxLines);
        lines.last() += QStringLiteral("…");
    }
    m_message->setText(lines.join(QLatin1Char('\n')));
    layout->addWidget(m_message);
    layout->addStretch();
    scroll->setWidget(column);
    // Comes after the labels are created, because both callbacks write to them.
    followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
}

void SectionErrorCard::restyle()
{
    m_icon->setPixmap(materialIcon(QStringLiteral("report"), theme().colors().error, kIconSize).pixmap(kIconSize, kIconSize));
    // The cut in the constructor counts line breaks only, and one long line can wrap into many, so
    // the height is limited too. It is worked out here because the font's line spacing can change
    // with the theme.
    m_message->setMaximumHeight(QFontMetrics(ui::font(TextRole::BodySmall)).lineSpacing() * kSectionErrorMaxLines);
}

QString SectionErrorCard::message() const { return m_message->text(); }

QString SectionErrorCard::title() const { return m_title->text(); }

void SectionErrorCard::retranslate() { m_title->setText(sharedText(SharedText::SectionCouldNotBeDisplayed)); }

void reportWidgetError(const QString &library, const QString &error, const QString &stack)
{
    // noquote() prints the text as it is, without quotation marks or escaped line breaks in the
    // stack.
    qDebug().noquote() << QStringLiteral("Widget error in ") + library + QStringLiteral(": ") + error
                              + QStringLiteral("\n") + stack;
}

QWidget *errorWidgetFor(const QString &error)
{
    // The card has no parent, so the caller must place it in a layout or delete it.
    return new SectionErrorCard(error.isEmpty() ? QStringLiteral("  <no message available>") : error);
}

} // namespace ui
