/*
 * Tells screens when to renew their texts and styling. Language changes go through one
 * process-wide broadcaster and theme changes through theme(); both call back until the context
 * object is destroyed.
 */
#include "ui/screen.h"

#include "ui/notifier.h"
#include "ui/theme.h"

namespace ui {
namespace {

class LanguageBroadcast : public Notifier {
public:
    using Notifier::Notifier;
    void announce() { notifyListeners(); }
};

LanguageBroadcast &languageBroadcast()
{
    static auto *broadcast = new LanguageBroadcast;  // lives for the whole run
    return *broadcast;
}

} // namespace

void notifyLanguageChanged() { languageBroadcast().announce(); }

QMetaObject::Connection onLanguageChanged(QObject *context, std::function<void()> fn)
{
    return QObject::connect(&languageBroadcast(), &Notifier::changed, context, std::move(fn));
}

void followLanguageAndTheme(QObject *context, std::function<void()> retranslate, std::function<void()> restyle)
{
    if (retranslate) {
        // Called once directly for the initial state, and before the move below, which empties the
        // function.
        retranslate();
        onLanguageChanged(context, std::move(retranslate));
    }
    if (restyle) {
        restyle();
        QObject::connect(&theme(), &Notifier::changed, context, std::move(restyle));
    }
}

Screen::Screen(QWidget *parent) : QWidget(parent)
{
    // Only connects; the first texts and styling come from a call to applyTextsAndStyle(), which
    // sets texts before style.
    onLanguageChanged(this, [this] { retranslate(); });
    QObject::connect(&theme(), &Notifier::changed, this, [this] { restyle(); });
}

void Screen::applyTextsAndStyle()
{
    retranslate();
    restyle();
}

} // namespace ui
