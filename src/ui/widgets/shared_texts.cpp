/*
 * Keeps one process-wide callback, which sharedText asks afresh on each call.
 */
#include "ui/widgets/shared_texts.h"

namespace ui {
namespace {
SharedTextSource &installedSharedTextSource()
{
    // Built on first use, so static initialisers elsewhere can already install a source.
    static SharedTextSource source;
    return source;
}
} // namespace

void setSharedTextSource(SharedTextSource source) { installedSharedTextSource() = std::move(source); }

QString sharedText(SharedText which)
{
    const SharedTextSource &source = installedSharedTextSource();
    return source ? source(which) : QString();
}

} // namespace ui
