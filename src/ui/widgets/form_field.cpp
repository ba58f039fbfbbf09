#include "ui/widgets/form_field.h"

#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ui {

FormField::FormField(QWidget *parent)
    : QWidget(parent), m_label(label(TextRole::BodySmall, QString(), Tone::Muted)), m_input(new QLineEdit),
      m_error(label(TextRole::Caption, QString(), Tone::Error))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacingXs);
    m_label->setBuddy(m_input);
    m_label->hide();
    column->addWidget(m_label);
    m_input->setMinimumHeight(kControlHeight);
    column->addWidget(m_input);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    setFocusProxy(m_input);
}

void FormField::setLabel(const QString &text)
{
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    m_input->setAccessibleName(text);
}

void FormField::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    m_input->setAccessibleDescription(text);
    setStyleProperty(m_input, "invalid", text.isEmpty() ? QString() : QStringLiteral("true"));
}

QString FormField::error() const { return m_error->text(); }

QString FormField::text() const { return m_input->text(); }

} // namespace ui
