#pragma once
// What a screenshot must not show: a label, button or check box whose text does not fit its box
// (clipped: Qt cuts a text short without an ellipsis), and the placeholder of a widget kind that is
// not registered. The screenshot helpers fail the test on any of them.
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

// One line per fault among the visible widgets of `root` (the widget's key or class, its text and
// why); empty when everything fits. `placeholderAllowed`: the picture shows a "not available" state.
QStringList screenshotFaults(QWidget *root, bool placeholderAllowed = false);

// Leaves the pictures saved while it lives out of the check, for a screen whose known fault is not
// mended yet: the faults found are still printed, with `reason`. One per screenshot call, named in
// the test beside that call.
class KnownScreenshotFault {
public:
    explicit KnownScreenshotFault(const char *reason);
    ~KnownScreenshotFault();
    KnownScreenshotFault(const KnownScreenshotFault &) = delete;
    KnownScreenshotFault &operator=(const KnownScreenshotFault &) = delete;
};

// The pictures saved while it lives show a frame around the registry's placeholders (a test of the
// dashboard's frame, whose kinds are not the real widgets): the placeholders are no fault there;
// texts that do not fit still are.
class PlaceholdersShown {
public:
    PlaceholdersShown();
    ~PlaceholdersShown();
    PlaceholdersShown(const PlaceholdersShown &) = delete;
    PlaceholdersShown &operator=(const PlaceholdersShown &) = delete;
};

// How long a picture waits for its view to settle while it still shows a fault.
inline constexpr int kScreenshotSettleMs = 2000;

// Runs the queued layout passes of `w`; while it still shows a fault, gives it up to
// kScreenshotSettleMs to settle (a resize that reaches the window late, parts built on a zero
// timer). Socket notifiers and user input are left out: the test's loopback servers, on this
// thread, answer nothing meanwhile, so the picture shows the state it was meant to show.
void settleForScreenshot(QWidget *w, const QString &name);

// Fails the test when the picture `name` of `w` shows any of them; a picture meant to show a "not
// available" state has "not_available" in its name. saveScreenshot calls it on every picture.
void checkScreenshot(QWidget *w, const QString &name);

} // namespace testsupport
