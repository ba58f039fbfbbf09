#pragma once
// A labelled text input with an error line below it. While an error shows, the input is marked
// invalid (its border takes the error colour) and carries the error as its accessible
// description. The caller gives the texts and keys the input (ui::keyed(field->input(), key)).
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace ui {

// An icon at the start of a text input ("email", "lock"), drawn in the muted text colour and
// redrawn on every theme change.
QAction *setLeadingIcon(QLineEdit *input, const QString &iconName);

// The error line of a control that is not a FormField's input (a password field, a drop-down, a
// switch): a caption in the error tone, hidden while empty, placed by the caller under the control.
QLabel *fieldErrorLine();
// Shows `text` on `line` and marks `control` invalid with the text as its accessible description,
// as FormField::setError does; an empty text clears both. `control` may be null.
void showFieldError(QWidget *control, QLabel *line, const QString &text);

class FormField : public QWidget {
    Q_OBJECT
public:
    explicit FormField(QWidget *parent = nullptr);

    // The label above the input; hidden while empty. It is also the input's accessible name.
    void setLabel(const QString &text);
    // The error line; an empty text clears the error.
    void setError(const QString &text);
    QString error() const;
    bool hasError() const { return !error().isEmpty(); }

    QLineEdit *input() const { return m_input; }
    QString text() const;
    QLabel *labelWidget() const { return m_label; }
    QLabel *errorLine() const { return m_error; }

private:
    QLabel *m_label;
    QLineEdit *m_input;
    QLabel *m_error;
};

} // namespace ui
