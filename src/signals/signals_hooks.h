#pragma once
// How the signal screens open pages of the registry (widget_kit::kind ids) on the root's
// navigator: the root fills these slots (an empty slot does nothing). A view state map carries
// what the page opens on (the record details page: "table", "recordId", "embedded").
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace sig {

struct SignalsHooks {
    // Pushes the registry page of `kind` on the navigator that holds `from`.
    std::function<void(QWidget *from, const QString &kind, const QVariant &viewState)> openPage;
    // Makes the embedded form of the page of `kind`; `onBack` leaves it, `onOpenFullScreen` (may be
    // empty) opens its full-page form. Null when the kind has no page.
    std::function<QWidget *(const QString &kind, const QVariant &viewState, std::function<void()> onBack,
                            std::function<void()> onOpenFullScreen)>
        makePage;
};

} // namespace sig
