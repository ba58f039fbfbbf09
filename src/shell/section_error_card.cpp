/*
 * Shows a card with an icon, a title and the error text in place of a section that failed, and
 * writes such errors to the debug log. The constructor builds the labels once; afterwards
 * retranslate renews the title when the catalogue changes, and restyle renews the fonts when the
 * theme does. The message itself is set once and is not translated.
 */
#include "shell/section_error_card.h"

#include "l10n/catalogue.h"
#include "shell/texts.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shell {

SectionErrorCard::SectionErrorCard(const QString &message, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("section-error-card"));
    setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the tint off the labels and the scroll area, which are
    // QFrames too.
    setStyleSheet(QStringLiteral("QFrame#section-error-card { background: rgba(255, 82, 82, 20); border-radius: 12px; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("app-error-details-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    outer->addWidget(scroll);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("report"), QColor(0xE5, 0x39, 0x35)).pixmap(24, 24));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    layout->addSpacing(6);
    m_title = new QLabel;
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addSpacing(4);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("app-error-message"));
    // Error text may contain angle brackets; without this QLabel could take it for rich text and
    // hide parts of it.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    // At most 12 lines, the rest cut with an ellipsis.
    QStringList lines = message.split(QLatin1Char('\n'));
    // A message of 15 lines keeps its first 12, with the ellipsis added to the twelfth; one of
    // exactly 12 is left whole.
    if (lines.size() > 12) {
        lines = lines.mid(0, 12);
        lines.last() += QStringLiteral("…");
    }
    m_message->setText(lines.join(QLatin1Char('\n')));
    layout->addWidget(m_message);
    layout->addStretch();
    scroll->setWidget(column);
    // Both calls use m_title, and restyle m_message as well, so they must come after the labels
    // are made.
    retranslate();
    restyle();
    l10n::onCatalogueChanged(this, [this] { retranslate(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &SectionErrorCard::restyle);
}

void SectionErrorCard::restyle()
{
    m_title->setFont(ui::theme().font(14, 600));
    m_message->setFont(ui::theme().font(12));
    // The cut above counts line breaks only; this limit also covers long lines that wrap. With a
    // line spacing of 16 the label grows to 192 pixels at most. It depends on the font, so it is
    // worked out after the font is set.
    m_message->setMaximumHeight(QFontMetrics(m_message->font()).lineSpacing() * 12);
}

// Returns the text as shown, so a long message comes back shortened.
QString SectionErrorCard::message() const { return m_message->text(); }

void SectionErrorCard::retranslate() { m_title->setText(texts::sectionCouldNotBeDisplayed()); }

} // namespace shell

#include <QDebug>

namespace shell {

void reportWidgetError(const QString &library, const QString &error, const QString &stack)
{
    // Without noquote the line breaks of the stack would be printed as escapes.
    qDebug().noquote() << QStringLiteral("Widget error in ") + library + QStringLiteral(": ") + error
                              + QStringLiteral("\n") + stack;
}

QWidget *errorWidgetFor(const QString &error)
{
    // The card has no parent, so the caller has to take ownership of it.
    return new SectionErrorCard(error.isEmpty() ? QStringLiteral("  <no message available>") : error);
}

} // namespace shell
