/*
 * Drives one save at a time from busy state to result. run() starts runSave(), which clears the
 * last refusal, holds the registered controls, awaits the save and then either closes the modal
 * route or hands the failure to showFailure(). m_describe turns a failure into a field name and a
 * text, and showRefusal() looks that name up in m_fields to choose between the field's own
 * callback and the shared message line. m_refusedFields remembers which callbacks show a refusal,
 * so that an edit or the next run clears only those. The free functions build the dialog parts
 * around it.
 */
#include "ui/form_save.h"

#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

FormSave::FormSave(QWidget *form, Describe describe, const char *failurePrefix)
    : QObject(form), m_form(form), m_describe(std::move(describe)), m_prefix(failurePrefix), m_status(new QWidget),
      m_ring(new BusyRing(kSmallIconSize)), m_message(label(TextRole::BodySmall, QString(), Tone::Error))
{
    auto *row = new QHBoxLayout(m_status);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacingS);
    row->addWidget(m_ring, 0, Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    row->addWidget(m_message, 1);
    m_ring->hide();
    m_message->hide();
    m_status->hide();
}

void FormSave::addField(const QString &name, FormField *field)
{
    // The stored callback can outlive the field, so it holds a guarded pointer.
    QPointer<FormField> guard(field);
    addField(name, [guard](const QString &text) {
        if (guard)
            guard->setError(text);
    });
    // textEdited fires for typing but not for setText(), so filling the field from code keeps the
    // refusal. An error that did not come from a refusal is not in m_refusedFields and stays too.
    connect(field->input(), &QLineEdit::textEdited, this, [this, name, guard] {
        if (guard && m_refusedFields.removeAll(name) > 0)
            guard->setError(QString());
    });
}

void FormSave::addField(const QString &name, QWidget *control, QLabel *errorLine)
{
    QPointer<QWidget> shown(control);
    QPointer<QLabel> line(errorLine);
    addField(name, [shown, line](const QString &text) {
        if (line)
            showFieldError(shown, line, text);
    });
    const auto edited = [this, name] { clearField(name); };
    if (auto *input = qobject_cast<QLineEdit *>(control))
        connect(input, &QLineEdit::textEdited, this, edited);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        connect(button, &QAbstractButton::toggled, this, edited);
    else if (auto *box = qobject_cast<QComboBox *>(control))
        connect(box, &QComboBox::activated, this, edited);
}

void FormSave::addField(const QString &name, std::function<void(const QString &)> showError)
{
    // A second registration under the same name replaces the first.
    m_fields.insert(name, std::move(showError));
}

void FormSave::clearField(const QString &name)
{
    if (m_refusedFields.removeAll(name) == 0)
        return;
    if (const auto field = m_fields.constFind(name); field != m_fields.cend())
        (*field)(QString());
}

void FormSave::addControl(QWidget *control) { m_controls.append(control); }

void FormSave::run(Save save)
{
    // A call during a save is dropped: its `save` is never invoked, nor queued.
    if (m_saving)
        return;
    startDetached(this, runSave(std::move(save)), m_prefix);
}

QCoro::Task<void> FormSave::runSave(Save save)
{
    // Taken before the await, because the form, and this child with it, may be destroyed while the
    // save runs.
    QPointer<FormSave> self(this);
    clearRefusal();
    setSaving(true);
    std::exception_ptr failure;
    RouteResult result;
    try {
        result = co_await save();
    } catch (...) {
        // The failure is carried out of the handler, so the check for a destroyed form comes
        // before either outcome touches a member.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Ends the busy state first, so slots of saved() and refused() find isSaving() false and may
    // call run() again.
    setSaving(false);
    if (!failure) {
        Q_EMIT saved();
        // A slot of saved() may have deleted the form, hence the second look at `self` before a
        // member is read.
        if (self && m_closesOnSuccess)
            popDialog(m_form, std::move(result));
        co_return;
    }
    showFailure(failure);
}

void FormSave::showFailure(std::exception_ptr failure)
{
    qDebug().noquote() << QString::fromUtf8(m_prefix) + failureText(failure);
    showRefusal(m_describe(m_form, std::move(failure)));
}

void FormSave::showRefusal(const FormRefusal &refusal)
{
    // A name that was never registered falls through to the message line, so its text is still
    // shown.
    const auto field = m_fields.constFind(refusal.field);
    if (!refusal.field.isEmpty() && field != m_fields.cend()) {
        (*field)(refusal.text);
        if (!m_refusedFields.contains(refusal.field))
            m_refusedFields.append(refusal.field);
    } else {
        m_message->setText(refusal.text);
        m_message->setVisible(!refusal.text.isEmpty());
        m_status->setVisible(!refusal.text.isEmpty());
    }
    Q_EMIT refused(refusal);
}

void FormSave::clearRefusal()
{
    // The list is emptied before the callbacks run, so one that calls clearField() finds nothing
    // left to clear.
    for (const QString &name : std::exchange(m_refusedFields, {}))
        if (const auto field = m_fields.constFind(name); field != m_fields.cend())
            (*field)(QString());
    m_message->clear();
    m_message->hide();
    m_status->setVisible(m_saving && m_showsRing);
}

void FormSave::setSaving(bool saving)
{
    m_saving = saving;
    if (saving) {
        // Noted before the loop below disables the controls, since Qt takes the focus from a
        // widget that is disabled.
        for (const QPointer<QWidget> &control : std::as_const(m_controls))
            if (control && control->hasFocus())
                m_focused = control;
    }
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control)
            control->setEnabled(!saving);
    // Only after the controls are enabled again can one take the focus. One hidden or disabled by
    // now is passed over, and the note is dropped either way.
    if (!saving && m_focused) {
        if (m_focused->isVisible() && m_focused->isEnabled())
            m_focused->setFocus(Qt::OtherFocusReason);
        m_focused.clear();
    }
    m_ring->setVisible(saving && m_showsRing);
    m_status->setVisible((saving && m_showsRing) || !m_message->text().isEmpty());
    setDismissible(m_form, !saving);
    Q_EMIT savingChanged(saving);
}

FormDialogButtons addFormDialogFoot(QVBoxLayout *outer, FormSave &saving, QWidget *dialog, const char *messageKey,
                                    const char *cancelKey, const char *saveKey, std::function<void()> submit)
{
    keyed(saving.message(), QString::fromLatin1(messageKey));
    outer->addWidget(saving.statusLine());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FormDialogButtons made{keyed(textButton(QString()), QString::fromLatin1(cancelKey)),
                           keyed(filledButton(QString()), QString::fromLatin1(saveKey))};
    buttons->addWidget(made.cancel);
    buttons->addWidget(made.save);
    outer->addLayout(buttons);
    saving.addControl(made.cancel);
    saving.addControl(made.save);
    QObject::connect(made.cancel, &QPushButton::clicked, dialog, [dialog] { popDialog(dialog); });
    QObject::connect(made.save, &QPushButton::clicked, dialog, std::move(submit));
    return made;
}

FormDialogBody addFormDialogBody(QWidget *dialog)
{
    auto *outer = new QVBoxLayout(dialog);
    QLabel *title = label(TextRole::Title, QString());
    outer->addWidget(title);
    // Has no parent and is not in `outer` yet: the caller has to place it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacingS);
    return {outer, title, content, column};
}

QPlainTextEdit *limitedTextEdit(int maxLength, int minLines, int maxLines)
{
    auto *edit = new QPlainTextEdit;
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * minLines + kSpacingM);
    edit->setMaximumHeight(line * maxLines + kSpacingM);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
        const QString text = edit->toPlainText();
        // Counted in UTF-16 units, so an emoji outside the basic plane takes two.
        const int overflow = int(text.size()) - maxLength;
        if (overflow <= 0)
            return;
        // What came in last goes: the characters just before the cursor (typed or pasted), so that
        // the text after the cursor stays and the cursor stays where the typing goes on.
        const int end = edit->textCursor().position();
        // With maxLength 5, "abXYcde" and the cursor after Y, overflow is 2, end 4 and from 2,
        // which leaves "abcde" with the cursor at 2. With fewer characters before the cursor than
        // the overflow, the end of the text is cut instead.
        const int from = end >= overflow ? end - overflow : maxLength;
        // Emits textChanged again; the nested call finds no overflow and returns. It also resets
        // the cursor, which is why the position is set afterwards.
        edit->setPlainText(text.left(from) + text.mid(from + overflow));
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min(from, maxLength));
        edit->setTextCursor(cursor);
    });
    return edit;
}

} // namespace ui
