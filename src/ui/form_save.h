#pragma once
// The save of a dialog or form that sends what was typed: while the request runs the form stays
// open and busy (its actions disabled, a ring turning, the dialog not dismissible); a success
// closes the dialog holding the form with the save's result; a refusal keeps the form open with
// every input as typed and shows the refusal beside the field it names, or else on the form's
// own message line. How a failure reads (its text, the field it names) is handed in, so that this
// layer needs no knowledge of the backend.
#include "ui/navigator.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ui {

class BusyRing;
class FormField;

// A refused save: the field it is about, by the name the request gives it (empty: none of the
// form's), and the text to show.
struct FormRefusal {
    QString field;
    QString text;
};

class FormSave : public QObject {
    Q_OBJECT
public:
    // The refusal a failure gives, in the language of `form`.
    using Describe = std::function<FormRefusal(const QObject *form, std::exception_ptr failure)>;
    // Starts the save (the function itself must not be a coroutine: its captures would be gone
    // before the task ends); its result is what the dialog closes with.
    using Save = std::function<QCoro::Task<RouteResult>()>;

    // Parented to `form`. `failurePrefix` is the fixed English text a failure is printed after.
    FormSave(QWidget *form, Describe describe, const char *failurePrefix);

    // The ring and the message line, in one row hidden while there is nothing to show; the form
    // places it (above its actions) and may key the message.
    QWidget *statusLine() const { return m_status; }
    QLabel *message() const { return m_message; }
    // A field a refusal may name. The refusal shows on its error line and goes when it is edited.
    void addField(const QString &name, FormField *field);
    // A control outside a FormField with its error line (ui::fieldErrorLine): the refusal shows on
    // the line, the control is marked invalid, and both clear when the control is changed (text
    // typed, a switch toggled, a drop-down entry chosen).
    void addField(const QString &name, QWidget *control, QLabel *errorLine);
    // A field of another kind: `showError` shows a text (empty: clears it).
    void addField(const QString &name, std::function<void(const QString &)> showError);
    // The refusal shown under the field `name` goes (a form that clears it on an edit of its own).
    void clearField(const QString &name);
    // Disabled while a save runs; the one that had the focus gets it back afterwards.
    void addControl(QWidget *control);
    // A form that shows its own busy indicator (a ring in the place of its button) keeps the status
    // line's ring hidden.
    void setShowsRing(bool shows) { m_showsRing = shows; }
    // A form that is not a dialog's content (a page) stays where it is after a success.
    void setClosesOnSuccess(bool closes) { m_closesOnSuccess = closes; }

    bool isSaving() const { return m_saving; }
    // Runs `save` unless a save runs already. The message and the refusals of the last save go
    // first.
    void run(Save save);
    // Shows a refusal as a failed save does (a check of the form's own that reads like one).
    void showRefusal(const FormRefusal &refusal);
    // A failure of a request the form ran itself (a page that keeps its own busy state): printed
    // after the failure prefix and shown as run() shows a refused save.
    void showFailure(std::exception_ptr failure);
    void clearRefusal();

Q_SIGNALS:
    void savingChanged(bool saving);
    // After a success, before the dialog closes.
    void saved();
    // After a refusal was shown.
    void refused(const ui::FormRefusal &refusal);

private:
    QCoro::Task<void> runSave(Save save);
    void setSaving(bool saving);

    QWidget *m_form;
    Describe m_describe;
    const char *m_prefix;
    QWidget *m_status;
    BusyRing *m_ring;
    QLabel *m_message;
    QHash<QString, std::function<void(const QString &)>> m_fields;
    QList<QPointer<QWidget>> m_controls;
    QPointer<QWidget> m_focused;
    QStringList m_refusedFields;
    bool m_saving = false;
    bool m_closesOnSuccess = true;
    bool m_showsRing = true;
};

// The foot of a form dialog, added to `outer`: the save's status line (its message keyed
// `messageKey`), then Cancel and the saving button at the end of a row (keys `cancelKey` and
// `saveKey`; the dialog sets their texts), both held while the save runs. Cancel closes the dialog
// holding `dialog`; the saving button calls `submit`.
struct FormDialogButtons {
    QPushButton *cancel;
    QPushButton *save;
};
FormDialogButtons addFormDialogFoot(QVBoxLayout *outer, FormSave &saving, QWidget *dialog, const char *messageKey,
                                    const char *cancelKey, const char *saveKey, std::function<void()> submit);

// The top of a form dialog: the dialog's own column `outer` with the title (its text set by the
// dialog), and the column of its fields inside `content` (no margins, small spacing), which the
// dialog places (usually in a scroll area) before the foot.
struct FormDialogBody {
    QVBoxLayout *outer;
    QLabel *title;
    QWidget *content;
    QVBoxLayout *column;
};
FormDialogBody addFormDialogBody(QWidget *dialog);

// The save of a form that sends one body and closes its dialog with true once it was accepted.
template <typename Body>
QCoro::Task<RouteResult> sendClosingWithTrue(std::function<QCoro::Task<void>(Body)> send, Body body)
{
    co_await send(std::move(body));
    co_return QVariant(true);
}

// A text input of several lines for a form: Tab moves to the next control, it is from `minLines`
// to `maxLines` lines tall, and it holds at most `maxLength` characters: what is typed or pasted
// beyond that is dropped (the rest of the text and the cursor stay).
QPlainTextEdit *limitedTextEdit(int maxLength, int minLines, int maxLines);

} // namespace ui
