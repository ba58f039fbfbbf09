#pragma once
// The company's setup steps and the backend's setup status (GET /company/setup-status), shared by
// the company hub's card and the setup wizard: the seven steps in order, the reply as read, and
// the progress (n of 7 done) that both show; the reply is read by `parseCompanySetupStatus`
// (company_api.h). Pure: Qt only.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace company {

// The setup steps by key, in their order.
inline constexpr const char *kCompanySetupStepKeys[] = {"profile", "email", "languages", "support",
                                                        "agreement", "signup", "app"};
inline constexpr int kCompanySetupStepCount = 7;
QStringList companySetupStepKeys();

// Step statuses as sent: "done" (complete), "todo" (required, not yet done); any other value is
// an optional step that still uses its defaults.
inline constexpr char kStepDone[] = "done";
inline constexpr char kStepTodo[] = "todo";

struct SetupStepStatus {
    QString key;     // a number is read as its text
    QString status;  // "" when absent

    bool operator==(const SetupStepStatus &) const = default;
};

struct CompanySetupStatus {
    QList<SetupStepStatus> steps;     // in reply order; items that are not objects are skipped
    bool complete = false;            // only JSON true
    std::optional<QString> nextStep;  // `next_step`, nothing when null or absent
    qint64 waitingSignups = 0;        // `waiting.signups`, 0 when either is absent

    bool operator==(const CompanySetupStatus &) const = default;
};

// The status of one step: the last item with that key wins; nothing without one.
std::optional<QString> setupStepStatus(const CompanySetupStatus &status, const QString &key);

// n of m: m is the seven steps, n those of them whose status is "done" (the reply's own
// counters are not read); `complete` is the reply's flag.
struct SetupProgress {
    int done = 0;
    int total = kCompanySetupStepCount;
    bool complete = false;

    double fraction() const { return total > 0 ? double(done) / total : 0.0; }
    bool operator==(const SetupProgress &) const = default;
};

SetupProgress setupProgressOf(const CompanySetupStatus &status);

} // namespace company
