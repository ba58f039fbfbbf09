/*
 * Lays out a wrapping title that takes the spare width, with room for one trailing widget, which
 * the row owns once it is set.
 */
#include "ui/widgets/section_title.h"

#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ui {

SectionTitle::SectionTitle(const QString &text, QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_label(ui::label(TextRole::SectionTitle, text))
{
    m_row->setContentsMargins(0, kSpacingS, 0, kSpacingXs);
    m_row->setSpacing(kSpacingS);
    m_label->setWordWrap(true);
    m_row->addWidget(m_label, 1);
}

void SectionTitle::setText(const QString &text) { m_label->setText(text); }

QString SectionTitle::text() const { return m_label->text(); }

void SectionTitle::setTrailing(QWidget *w)
{
    // Setting the same widget again must stop here, or the delete below would destroy it.
    if (w == m_trailing)
        return;
    // The QPointer is null if the old control was destroyed elsewhere, and deleting null does
    // nothing.
    delete m_trailing;
    m_trailing = w;
    if (w)
        m_row->addWidget(w, 0, Qt::AlignVCenter);
}

} // namespace ui
