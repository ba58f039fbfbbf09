#pragma once
// Replies of many rows for the list tests and benchmarks: each row's texts carry its index
// ("member 17", id 18), so that a test can tell which row a control acts on.
#include <QByteArray>

namespace testsupport::long_lists {

// {"data": [members], "total": n}; user ids from 1, every role and status among them.
QByteArray membersPage(int count);
// [invitations], ids from 1, pending ones (resend and revoke) among the others.
QByteArray invitations(int count);
// The registration settings with `count` sign-ups waiting (user ids from 1).
QByteArray registrationPending(int count);
// [accounts]: ids from 1, e-mails "user<i>@acme.test", active.
QByteArray adminUsers(int count);
// {"data": [entries], "total": n}: audit entries with e-mails "user<i>@acme.test".
QByteArray auditPage(int count, int total);
// A device risk report with `count` devices ("inst-<i>").
QByteArray deviceRisk(int count);
// The company's coins ("C<i>") and the owner's default coins over the same catalogue.
QByteArray companyCoins(int count);
QByteArray defaultCoins(int count);
// {"requests": [...]} for "R<i>".
QByteArray coinRequests(int count);
// The Telegram groups with every service configured and `count` member groups ("Group <i>").
QByteArray telegramGroups(int count);
// Platform administration: API servers ("Region <i>"), releases ("<i>.0.0") and installations.
QByteArray apiServers(int count);
QByteArray appReleases(int count);
QByteArray deviceInstallations(int count);
// {"trades": [...]}: simulated trades with ids from 1.
QByteArray strategyTrades(int count);

} // namespace testsupport::long_lists
