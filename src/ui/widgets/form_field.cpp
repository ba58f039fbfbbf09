/*
 * Builds a labelled line edit and keeps its error state in step. setError() passes the field's
 * input and error line to showFieldError(), which also serves other controls with a line from
 * fieldErrorLine(). The line's text is itself the state, which error() reads back. Leading icons
 * work apart from this, as actions that watch their input's palette.
 */
#include "ui/widgets/form_field.h"

#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

// Redraws the icon of an input's leading action whenever the input's palette changes (a theme
// change, or a page that gives its subtree colours of its own).
class LeadingIconAction : public QAction {
public:
    // The input is the action's parent and deletes it, so m_input stays valid for the action's
    // life.
    LeadingIconAction(QLineEdit *input, QString iconName) : QAction(input), m_input(input), m_name(std::move(iconName))
    {
        input->installEventFilter(this);
        redraw();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_input && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            redraw();
        // Palette events are not consumed, since the input needs them for its own repainting.
        return QAction::eventFilter(watched, event);
    }

private:
    // The colour comes from the input's own palette, not the theme, so an input in a differently
    // coloured subtree gets a matching icon.
    void redraw() { setIcon(materialIcon(m_name, m_input->palette().color(QPalette::PlaceholderText), kSmallIconSize)); }

    QLineEdit *m_input;
    QString m_name;
};

} // namespace

QAction *setLeadingIcon(QLineEdit *input, const QString &iconName)
{
    auto *action = new LeadingIconAction(input, iconName);
    input->addAction(action, QLineEdit::LeadingPosition);
    return action;
}

QLabel *fieldErrorLine()
{
    QLabel *line = label(TextRole::Caption, QString(), Tone::Error);
    line->setWordWrap(true);
    line->hide();
    return line;
}

void showFieldError(QWidget *control, QLabel *line, const QString &text)
{
    // Either pointer may be null; the other part is still updated.
    if (line) {
        line->setText(text);
        line->setVisible(!text.isEmpty());
    }
    if (control) {
        control->setAccessibleDescription(text);
        // Both cases write the property, so an empty text takes back an earlier mark.
        setStyleProperty(control, "invalid", text.isEmpty() ? QString() : QStringLiteral("true"));
    }
}

FormField::FormField(QWidget *parent)
    : QWidget(parent), m_label(label(TextRole::BodySmall, QString(), Tone::Muted)), m_input(new QLineEdit),
      m_error(label(TextRole::Caption, QString(), Tone::Error))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacingXs);
    // As the label's buddy, the input gets the focus when a shortcut in the label text is pressed.
    m_label->setBuddy(m_input);
    m_label->hide();
    column->addWidget(m_label);
    m_input->setMinimumHeight(kControlHeight);
    column->addWidget(m_input);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    // Calling setFocus() on the whole field puts the cursor in the input.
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
    showFieldError(m_input, m_error, text);
}

QString FormField::error() const { return m_error->text(); }

QString FormField::text() const { return m_input->text(); }

} // namespace ui
