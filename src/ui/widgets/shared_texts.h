#pragma once
// The few catalogue texts that the shared widgets show themselves. The UI layer holds no texts:
// the text catalogue installs the source when the application library loads, and the widgets
// ask it in their retranslate().
#include <QString>

#include <functional>

namespace ui {

enum class SharedText {
    SectionCouldNotBeDisplayed, // the title of the section error card
    Back,                       // the tooltip of a page bar's back button
    Ok,                         // the confirming button of the date and time pickers
    Cancel,                     // their cancelling button
    Refresh,                    // the tooltip of a page's refresh button
};

using SharedTextSource = std::function<QString(SharedText)>;

void setSharedTextSource(SharedTextSource source);
// The text in the language in force; empty while no source is installed.
QString sharedText(SharedText which);

} // namespace ui
