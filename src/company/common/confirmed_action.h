#pragma once
// A company administrator's action, written once: it does nothing while the screen is gone,
// signed out or busy with another; asks the screen's own question first where there is one; then
// holds the screen busy (on every way out), asks for the proof of identity where the change needs
// one, sends the call, applies the reply and shows the message. A question or a proof that is
// declined sends nothing and shows nothing. A refusal or a failure shows its localized text. A
// screen closed while the call runs is left alone: nothing is applied, nothing shown.
#include "core/json.h"
#include "ui/generation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace api { class ApiClient; }
namespace auth { struct IdentityConfirmation; class SessionState; }
namespace l10n { class AppLocalizations; }

namespace company {

// How a message joins the notices on screen.
enum class ActionMessage {
    AfterCurrent,    // after those shown or waiting
    ReplaceCurrent,  // the one on screen goes first
};

// What a screen hands to each of its actions.
struct ActionHost {
    ActionHost(QWidget *screen, const ui::Mount &mount, auth::SessionState &session, api::ApiClient &client)
        : screen(screen), mount(&mount), session(&session), client(&client)
    {
    }

    QWidget *screen;  // where dialogs and messages show, and in whose language (none: a state's action)
    const ui::Mount *mount;
    auth::SessionState *session;
    api::ApiClient *client;
    // Another action (or a save) still runs: this one is not started. None: never busy.
    std::function<bool()> busy;
    // Set while the action runs, from after the question to its end.
    std::function<void(bool)> setBusy;
    // `busy` and `setBusy` on a flag of the screen's own; `show` follows each change of it.
    void useFlag(bool &flag, std::function<void()> show)
    {
        busy = [&flag] { return flag; };
        setBusy = [&flag, show = std::move(show)](bool on) {
            flag = on;
            show();
        };
    }
    // The same, shown by the control of key `controlKey` inside the screen: enabled while the flag is off.
    void useFlagEnabling(bool &flag, const char *controlKey);
    ActionMessage message = ActionMessage::AfterCurrent;
    // For a state without a screen: how its messages show, and in which language.
    std::function<void(const QString &text)> show;
    std::function<const l10n::AppLocalizations &()> texts;
};

struct ConfirmedAction {
    // The screen's checks of what was typed, before anything is asked (each refusal shows its own
    // message): false ends the action.
    std::function<bool()> check;
    // The screen's own question, before it goes busy ("Remove …?"): anything but true ends the
    // action. The screen's state is checked again after it.
    std::function<QCoro::Task<bool>()> ask;
    // Work of the screen's own once it is busy, before the proof (choosing and reading a file):
    // false ends the action (it shows its own message).
    std::function<QCoro::Task<bool>()> prepare;
    // The account password again, or a fresh sign-in with the linked provider.
    bool proveIdentity = false;
    // The request. `proof` is set exactly when the identity was to be proved.
    std::function<QCoro::Task<json::Object>(const auth::IdentityConfirmation *proof)> call;
    // Applies the reply to the screen; the message to show (empty: none).
    std::function<QString(json::Object reply)> apply;
    // Work after the message, still busy (a reload of what the change touched); not run once the
    // screen is gone.
    std::function<QCoro::Task<void>()> then;
    // Instead of showing a refusal or failure: what the screen does with its text (still busy).
    std::function<QCoro::Task<void>(QString failure)> failed;
};

// The screen's own question in a dialog (for `ConfirmedAction::ask`): a heading where there is one,
// the text, then Cancel beside the confirming button. True only when that button was pressed.
struct ActionQuestion {
    QString heading;                  // empty: none
    QString text;
    QString confirm;                  // the confirming button's text
    QString cancel;                   // empty: "Cancel"
    const char *confirmKey = nullptr;
    const char *cancelKey = nullptr;  // none: Cancel has no key
    const char *dialogKey = nullptr;  // none: the dialog has no name
    bool errorTone = false;           // the confirming button in the error tone
    bool confirmOnEnter = false;      // Enter presses the confirming button
    bool headingTitlesDialog = false; // the heading is also the dialog's title
};
QCoro::Task<bool> askActionQuestion(QWidget *screen, ActionQuestion question);

// Shows `text` on the host's screen as its messages join the others (nothing for an empty text).
void showActionMessage(const ActionHost &host, const QString &text);

// Runs `action` on `host`; its failures are caught (`failed`, else the message).
QCoro::Task<void> runConfirmedAction(ActionHost host, ConfirmedAction action);

// What a screen reads when it opens, on the same host (its busy flag is not looked at): nothing
// while the screen is gone or signed out; the reply applied, or the failure shown as the host's
// messages join; then `finish`. Nothing is applied or shown once the screen is gone.
struct ScreenLoad {
    std::function<QCoro::Task<json::Object>()> fetch;
    std::function<void(json::Object reply)> apply;
    // False: the failure is only handed to `finish` (a screen that shows it in its body).
    bool showFailure = true;
    // The failure's text (nothing: applied).
    std::function<void(const std::optional<QString> &failure)> finish;
};
QCoro::Task<void> runScreenLoad(ActionHost host, ScreenLoad load);

} // namespace company
