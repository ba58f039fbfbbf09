#pragma once
// The dialog that hands a new authenticator's recovery codes to the user: the codes as selectable
// text, one per line, and one button that closes it. Neither a click outside nor Escape closes it.
#include <QCoro/QCoroTask>
#include <QStringList>

class QWidget;

namespace auth {

inline constexpr char kRecoveryCodesDialog[] = "recovery-codes-dialog";
inline constexpr char kRecoveryCodesText[] = "recovery-codes-text";
inline constexpr char kRecoveryCodesSaved[] = "recovery-codes-saved";
inline constexpr int kRecoveryCodesWidth = 340;

// Shows the codes over the window of `context` and returns once the user has closed the dialog.
QCoro::Task<void> showRecoveryCodes(QWidget *context, QStringList codes);

} // namespace auth
