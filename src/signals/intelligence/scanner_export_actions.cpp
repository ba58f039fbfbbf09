/*
 * Runs the two exports as coroutines: read the state, build the bytes, then wait for the user to
 * choose a file. File name and dialog title are prepared before the first wait, because the page,
 * and the state it owns, may be gone afterwards. A QPointer to the page shows whether it still
 * exists, and exceptions caught on the way end in the shared failure report.
 */
#include "signals/intelligence/scanner_export_actions.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/save_bytes.h"
#include "signals/intelligence/scanner_export.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widget_capture.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace sig {

namespace {

// An unset clock falls back to the current time, since calling an empty std::function throws.
QDateTime exportTime(const ScannerExportClock &now)
{
    return now ? now() : QDateTime::currentDateTimeUtc();
}

} // namespace

void reportScannerExportFailure(QWidget *page, const QString &error)
{
    // Printed before the page is checked, so a failure leaves a trace even when nothing can be
    // shown.
    qDebug().noquote() << QStringLiteral("Scanner Intelligence export failed: ") + error;
    if (!page)
        return;
    if (ui::Messenger *messenger = ui::messengerOf(page))
        messenger->showText(l10n::catalogueOf(page).siExportFailed(), kScannerExportFailedMs);
}

QCoro::Task<void> exportScannerCsv(QWidget *page, ScannerIntelligenceState &state, ScannerExportClock now)
{
    // Turns null when the page is destroyed, so the handler after the wait passes on null and not
    // a dangling pointer.
    const QPointer<QWidget> guard(page);
    if (!page || !state.data())
        co_return;
    const IntelligenceView view = state.view();
    // These are copies, so later changes to the state do not alter the file.
    const std::vector<json::Object> rows = scannerExportRows(view, *state.data(), state.rowFilters());
    if (rows.empty())
        co_return;
    try {
        // The clock is read once, so the time in the file name and the one in the metadata agree.
        const QDateTime at = exportTime(now);
        ScannerExportContext context;
        context.view = view;
        context.symbol = scannerExportSymbol(view, state.rotationSymbolFilter(), state.symbol());
        context.timeframe = state.timeframe();
        context.windowHours = state.windowHours();
        context.timezone = state.session().timezone();
        context.exportedAt = at;
        const QByteArray bytes = scannerCsvBytes(scannerCsvText(rows, scannerExportMetadata(context, rows)));
        const QString name = scannerExportFileName(QStringLiteral("csv"), context.symbol, at.toMSecsSinceEpoch(),
                                                   intelligenceViewName(view));
        const QString title = l10n::catalogueOf(page).siExportSaveTitle();
        co_await platform::saveBytesToChosenFile(bytes, QString::fromLatin1(kCsvMimeType), name, title);
    } catch (...) {
        reportScannerExportFailure(guard, ui::failureText(std::current_exception()));
    }
}

QCoro::Task<void> exportScannerImage(QWidget *page, QWidget *boundary, ScannerIntelligenceState &state, ScannerExportClock now)
{
    const QPointer<QWidget> guard(page);
    if (!page)
        co_return;
    // The view is read before the capture, so the file is named after the section in which the
    // export began.
    const IntelligenceView view = state.view();
    const QString name = scannerExportFileName(QStringLiteral("png"),
                                               scannerExportSymbol(view, state.rotationSymbolFilter(), state.symbol()),
                                               exportTime(now).toMSecsSinceEpoch(), intelligenceViewName(view));
    const QString title = l10n::catalogueOf(page).siExportSaveTitle();
    std::optional<QByteArray> bytes;
    // From here on, each path on which the page survives must clear this flag again.
    state.setCapturingImage(true);
    try {
        const QColor background = ui::theme().colors().surface;
        bytes = co_await ui::captureWidgetPng(boundary, background, ui::kDefaultCaptureRatio);
    } catch (...) {
        // The state goes with the page, so the flag may be cleared only while the page exists.
        if (guard)
            state.setCapturingImage(false);
        reportScannerExportFailure(guard, ui::failureText(std::current_exception()));
        co_return;
    }
    // If the page went away during the capture, the export ends without a save dialog or a
    // message.
    if (!guard)
        co_return;
    // Cleared before the save dialog, so the page has its normal look back while the user chooses
    // a file. The state is not touched after this.
    state.setCapturingImage(false);
    if (!bytes) {
        reportScannerExportFailure(guard, QStringLiteral("chart could not be captured"));
        co_return;
    }
    try {
        co_await platform::saveBytesToChosenFile(*bytes, QString::fromLatin1(kScannerPngMimeType), name, title);
    } catch (...) {
        reportScannerExportFailure(guard, ui::failureText(std::current_exception()));
    }
}

} // namespace sig
