#pragma once
// What price did after a confirmed breakout, as the backend measured it: a small text button
// (FollowThroughPanel) that opens the measured follow-through dialog with the episode's rows, one
// card per measured window and the replay window's summary cards. It computes no rates or
// outcomes of its own; missing keys and odd values show "—" or their fallbacks.
#include "signals/scanner/follow_through_types.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
namespace l10n { class AppLocalizations; }

namespace sig {

inline constexpr char kFollowThroughOpenKey[] = "scanner-follow-through-open";
inline constexpr char kFollowThroughDialogKey[] = "scanner-follow-through-dialog";

// The text of a window's outcome code.
QString followThroughOutcomeText(const l10n::AppLocalizations &l, const QString &status);
// The colour of a window's outcome code in the theme and colour convention in force.
QColor followThroughOutcomeColor(bool darkTheme, const QString &status);
// "30m", "1h", "4h", or "—" for any other number of minutes.
QString followThroughHorizonLabel(std::optional<double> minutes);

// The dialog's scrolling content, its times written in `timeZone` (normalised here).
QWidget *buildFollowThroughDialog(const FollowThroughData &data, const QString &timeZone, QWidget *parent = nullptr);
// Opens the dialog over the window of `context`; the signed-in user's time zone names its times.
void showFollowThroughDialog(QWidget *context, const FollowThroughData &data, const QString &timeZone);

// The collapsed panel: "Measured follow-through" and the 1h outcome when the episode has one.
// It follows the language and the theme in force.
class FollowThroughPanel : public QWidget {
public:
    FollowThroughPanel(FollowThroughData data, QString timeZone, QWidget *parent = nullptr);

    const FollowThroughData &data() const { return m_data; }
    QString buttonText() const;

private:
    void retranslate();

    FollowThroughData m_data;
    QString m_timeZone;
    QPushButton *m_button = nullptr;
};

} // namespace sig
