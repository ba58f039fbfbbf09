/*
 * Keeps named JSON values, either in a file that several writers may share or in memory alone; the
 * typed getters and setters rest on value() and setValue(). In the file store, m_values is what
 * readers see and m_pending is what the file still lacks. A change enters both, and a later write
 * merges the pending part into the file's latest content. A write takes m_io first, then the lock
 * file, and m_mutex only for short moments in between. The changed signal is emitted without
 * m_mutex, so slots may use the store.
 */
#include "platform/preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace platform {

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    auto v = value(key);
    return v ? json::string(&*v) : std::nullopt;
}
std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    auto v = value(key);
    // A value of another type reads as absent and is not converted.
    return v && v->is_bool() ? std::optional<bool>(v->get_bool()) : std::nullopt;
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    auto v = value(key);
    // A number held as a double, such as 3.5, gives nothing here, not a rounded value.
    if (!v || !(v->is_int64() || v->is_uint64()))
        return std::nullopt;
    return json::integer(&*v);
}
std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    auto v = value(key);
    // Whole numbers are accepted too, so a 3 written without a fraction can still be read as a
    // double.
    if (!v || !(v->is_double() || v->is_int64() || v->is_uint64()))
        return std::nullopt;
    return json::number(&*v);
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    return json::stringList(&*v);
}
QStringList PreferenceStore::keysWithPrefix(const QString &prefix) const
{
    QStringList out;
    for (const QString &key : keys())
        if (key.startsWith(prefix))
            out << key;
    // Sorted here, so the result does not depend on the order in which a store lists its keys.
    out.sort();
    return out;
}
void PreferenceStore::setString(const QString &key, const QString &v) { setValue(key, json::str(v)); }
void PreferenceStore::setBool(const QString &key, bool v) { setValue(key, json::Value(v)); }
void PreferenceStore::setInt(const QString &key, qint64 v) { setValue(key, json::Value(std::int64_t(v))); }
void PreferenceStore::setDouble(const QString &key, double v) { setValue(key, json::Value(v)); }
void PreferenceStore::setStringList(const QString &key, const QStringList &v)
{
    json::Array a;
    for (const QString &s : v)
        a.emplace_back(boost::json::string(s.toStdString()));
    setValue(key, json::Value(std::move(a)));
}

namespace {

// How long a write waits for the lock: another writer holds it for a moment only. The last write,
// when the store ends, waits a little longer. A lock found still held by the same holder as at
// the last attempt is stuck: later attempts but the last do not wait for it at all.
constexpr int kLockWaitMs = 250;
constexpr int kLastLockWaitMs = 1000;
constexpr int kWorkerLockWaitMs = 2000;
// The delay before a flush tries again when a worker of this instance is busy writing.
constexpr int kBusyRetryMs = 5;
constexpr int kLockPollMs = 5;
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 30000;
// A lock file older than this may be taken over by another writer, so a holder has to finish its
// write within ten seconds.
constexpr int kStaleLockMs = 10000;

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Tries for the lock every few milliseconds within the budget: a writer in a tight loop leaves
// only short gaps between its writes.
bool takeLock(QLockFile &lock, int budgetMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // tryLock(0) does not wait itself, so even a budget of 0 gets one attempt.
        if (lock.tryLock(0))
            return true;
        // Waiting helps only while someone else holds the lock. Other errors, such as a missing
        // permission, end the loop at once.
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= budgetMs)
            return false;
        QThread::msleep(kLockPollMs);
    }
}

// Who holds a lock file, and since when; empty when nobody does.
QString lockHolder(const QString &lockPath)
{
    const QFileInfo info(lockPath);
    if (!info.exists())
        return {};
    qint64 pid = 0;
    QString host;
    QString app;
    // This object is only asked for the file's content and never locks, so its destructor leaves
    // the holder's file in place.
    QLockFile(lockPath).getLockInfo(&pid, &host, &app);
    // Gives text such as "1700000000000/4321@host". The time tells apart two locks taken one after
    // the other by the same process.
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') + QString::number(pid)
        + QLatin1Char('@') + host;
}

} // namespace

// The outcome of one read. The kind decides whether the file may be replaced: freely when Missing
// or Read, after a copy when Damaged, not at all when Unreadable.
struct JsonFilePreferenceStore::DiskState {
    enum Kind { Missing, Read, Damaged, Unreadable } kind = Missing;
    std::map<QString, json::Value> values;
    QString problem;  // why the content is damaged or cannot be read
};

JsonFilePreferenceStore::JsonFilePreferenceStore(QString filePath, QObject *parent)
    : PreferenceStore(parent), m_path(std::move(filePath))
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this]() { flush(); });
    // The lock file and the temporary file of a save are created in this folder, so it has to
    // exist before the first write.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    loadFromDisk();
}

JsonFilePreferenceStore::~JsonFilePreferenceStore()
{
    // Makes the flush below wait for a worker's write and use the longer lock budget, as no retry
    // can follow.
    m_ending = true;
    flush();
    if (!unwrittenKeys().isEmpty())
        qWarning().noquote() << "Preference changes could not be written and are lost:"
                             << unwrittenKeys().join(QStringLiteral(", ")) << "(" + m_path + ")";
}

QString JsonFilePreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

// Needs no lock file for a plain load: a save here replaces the file in one step, so a reader
// finds either the old content or the new, whole.
JsonFilePreferenceStore::DiskState JsonFilePreferenceStore::readDisk() const
{
    DiskState out;
    QFile f(m_path);
    if (!f.exists())
        return out;
    if (!f.open(QIODevice::ReadOnly)) {
        out.kind = DiskState::Unreadable;
        out.problem = f.errorString();
        return out;
    }
    QByteArray bytes = f.readAll();
    // readAll() reports no failure itself. Without this check a partial read would pass for
    // damaged content and the file would be moved aside.
    if (f.error() != QFileDevice::NoError) {
        out.kind = DiskState::Unreadable;
        out.problem = f.errorString();
        return out;
    }
    f.close();
    if (bytes.startsWith(kUtf8Bom))
        bytes.remove(0, kUtf8Bom.size());
    // An empty or blank file keeps the kind Missing: it holds no values but is not treated as
    // damaged.
    if (bytes.trimmed().isEmpty())
        return out;
    try {
        json::Value v = json::decode(bytes);
        // Valid JSON such as a list is no preference file either; the throw sends it to the same
        // handling as broken text.
        if (!v.is_object())
            throw json::DecodeError("not an object");
        for (auto &kv : v.get_object())
            out.values.emplace(json::toQString(kv.key()), kv.value());
        out.kind = DiskState::Read;
    } catch (const std::exception &e) {
        out.kind = DiskState::Damaged;
        out.problem = QString::fromUtf8(e.what());
    }
    return out;
}

// Start-up and reload: damaged content is moved aside; content that cannot be read is left
// alone and, until it can be read, never written over.
void JsonFilePreferenceStore::loadFromDisk()
{
    // Read before m_mutex is taken, so callers of value() do not wait for the disk.
    DiskState disk = readDisk();
    QMutexLocker locked(&m_mutex);
    switch (disk.kind) {
    case DiskState::Missing:
    case DiskState::Read:
        m_values = std::move(disk.values);
        break;
    case DiskState::Damaged: {
        const QString aside = m_path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // After the rename the path is free, and the next write starts a new file. When the rename
        // fails, m_values stays as it was.
        if (QFile::rename(m_path, aside)) {
            qWarning().noquote() << "Preference file was unreadable and has been moved to" << aside << ":" << disk.problem;
            m_values.clear();
        } else {
            // warnOnce() takes m_mutex itself and the mutex is not recursive, so it has to be
            // released around the call.
            locked.unlock();
            warnOnce(QStringLiteral("Preference file is damaged and could not be moved aside (") + disk.problem
                     + QStringLiteral("); it is left as it is and changes are kept in memory: ") + m_path);
            locked.relock();
        }
        break;
    }
    case DiskState::Unreadable:
        locked.unlock();
        warnOnce(QStringLiteral("Preference file cannot be read (") + disk.problem
                 + QStringLiteral("); it is left as it is and changes are kept in memory: ") + m_path);
        locked.relock();
        break;
    }
    // Changes not written yet stay visible.
    for (const auto &kv : m_pending) {
        // A pending entry without a value stands for a removal.
        if (kv.second.value)
            m_values[kv.first] = *kv.second.value;
        else
            m_values.erase(kv.first);
    }
}

// Copies where loadFromDisk() renames, so the path keeps its content until the save replaces it.
// On false the caller must not write, since the damaged content would be lost.
bool JsonFilePreferenceStore::keepCopyAside(const QString &reason)
{
    const QString aside = m_path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::copy(m_path, aside)) {
        warnOnce(QStringLiteral("Preference file is damaged (") + reason
                 + QStringLiteral(") and no copy of it could be kept; it is not written over and changes are kept in memory: ")
                 + m_path);
        return false;
    }
    qWarning().noquote() << "Preference file was damaged (" + reason + "); a copy was kept at" << aside
                         << "before writing the current values";
    return true;
}

// Only the latest problem is compared, so retries that fail alike log one line. writeFile() clears
// it on success, and the same problem is then reported anew. Call it without m_mutex held.
void JsonFilePreferenceStore::warnOnce(const QString &problem)
{
    {
        QMutexLocker locked(&m_mutex);
        if (problem == m_lastProblem)
            return;
        m_lastProblem = problem;
    }
    qWarning().noquote() << problem;
}

std::optional<json::Value> JsonFilePreferenceStore::value(const QString &key) const
{
    QMutexLocker locked(&m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // Returned as a copy, since the entry may change as soon as the mutex is released.
    return it->second;
}

// The caller holds m_mutex. The new serial marks this very change, so writeFile() can tell whether
// a key was changed again while it was writing.
void JsonFilePreferenceStore::setPendingLocked(const QString &key, std::optional<json::Value> value)
{
    if (value)
        m_values[key] = *value;
    else
        m_values.erase(key);
    m_pending[key] = Pending{std::move(value), ++m_serial};
}

// Readers see the value at once, while the file follows from the event loop. The signal comes
// after the mutex is released, because a slot may well read the store.
void JsonFilePreferenceStore::setValue(const QString &key, json::Value value)
{
    {
        QMutexLocker locked(&m_mutex);
        setPendingLocked(key, std::move(value));
    }
    scheduleWrite();
    Q_EMIT changed(key);
}

void JsonFilePreferenceStore::remove(const QString &key)
{
    {
        QMutexLocker locked(&m_mutex);
        // The removal is recorded as a change, since the key would otherwise come back from the
        // file at the next merge.
        setPendingLocked(key, std::nullopt);
    }
    scheduleWrite();
    Q_EMIT changed(key);
}

// Belongs on the store's thread, because flushNow() starts or stops the retry timer. On failure
// the values stay visible and pending, changed is still emitted, and the retry goes on.
bool JsonFilePreferenceStore::writeValues(const std::vector<std::pair<QString, json::Value>> &values)
{
    {
        QMutexLocker locked(&m_mutex);
        for (const auto &kv : values)
            setPendingLocked(kv.first, kv.second);
    }
    // Written now, in one file replacement with every other pending change.
    flushNow(true);
    for (const auto &kv : values)
        Q_EMIT changed(kv.first);
    QMutexLocker locked(&m_mutex);
    // A key leaves m_pending once a write has carried its latest change, so one that is still
    // there has not reached the file.
    for (const auto &kv : values)
        if (m_pending.count(kv.first))
            return false;
    return true;
}

// May run on a worker thread. The update function is called with m_io held, so it must not call
// writeValues(), updateValues() or reload() on this store, which would wait for the same mutex.
bool JsonFilePreferenceStore::updateValues(const QStringList &keys,
                                           const std::function<ValueWrites(const StoredValues &)> &update)
{
    ValueWrites writes;
    bool ran = false;
    bool ok = false;
    {
        const std::lock_guard<std::mutex> io(m_io);
        // Off the UI thread a writer may wait longer for the lock than a coalesced write does.
        ok = writeFile(kWorkerLockWaitMs, keys, &update, &writes, &ran);
    }
    if (!ok) {
        // Kept and retried as after writeValues; without a look at the file, from this instance's values.
        QMutexLocker locked(&m_mutex);
        // If the write failed only at saving, update has already run and its result is kept, so it
        // is not called twice. If the lock was not obtained, it runs here for the first time.
        if (!ran) {
            StoredValues current;
            for (const QString &key : keys) {
                const auto it = m_values.find(key);
                current[key] = it == m_values.end() ? std::nullopt : std::optional<json::Value>(it->second);
            }
            // Released so that update can read the store without blocking on itself.
            locked.unlock();
            writes = update(current);
            locked.relock();
        }
        for (const auto &kv : writes)
            setPendingLocked(kv.first, kv.second);
        // The retry timer belongs to the store's thread and cannot be started from a worker, so
        // the call is queued.
        QMetaObject::invokeMethod(this, [this] { scheduleRetry(); }, Qt::QueuedConnection);
    }
    QStringList written;
    for (const auto &kv : writes)
        written << kv.first;
    emitChanged(written);
    return ok;
}

// Slots hear of the change on the store's thread. Called from a worker, this returns before they
// have run.
void JsonFilePreferenceStore::emitChanged(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    if (QThread::currentThread() == thread()) {
        for (const QString &key : keys)
            Q_EMIT changed(key);
        return;
    }
    QMetaObject::invokeMethod(this, [this, keys] {
        for (const QString &key : keys)
            Q_EMIT changed(key);
    }, Qt::QueuedConnection);
}

QStringList JsonFilePreferenceStore::keys() const
{
    QMutexLocker locked(&m_mutex);
    QStringList out;
    for (const auto &kv : m_values)
        out << kv.first;
    return out;
}

QStringList JsonFilePreferenceStore::unwrittenKeys() const
{
    QMutexLocker locked(&m_mutex);
    QStringList out;
    for (const auto &kv : m_pending)
        out << kv.first;
    return out;
}

void JsonFilePreferenceStore::reload()
{
    // Pending changes go out first, so the load that follows already contains them. If that write
    // fails, loadFromDisk() lays them over what it read.
    flushNow(true);
    loadFromDisk();
}

void JsonFilePreferenceStore::scheduleWrite()
{
    if (m_writeScheduled)
        return;
    // Ten changes made in one turn of the event loop lead to a single write, as the flag holds
    // back further timers.
    m_writeScheduled = true;
    QTimer::singleShot(0, this, [this]() { flush(); });
}

void JsonFilePreferenceStore::scheduleRetry()
{
    // Successive failures wait 1000, 2000, 4000, 8000 and 16000 ms, then 30000 each time, since
    // 32000 is over the limit.
    m_retryMs = m_retryMs == 0 ? kFirstRetryMs : std::min(m_retryMs * 2, kLongestRetryMs);
    m_retry->start(m_retryMs);
}

void JsonFilePreferenceStore::flush() { flushNow(m_ending); }

// With wait set, it blocks until a worker's write is over; otherwise it comes back later, so the
// event loop is not held up. With nothing pending it returns true without touching the disk.
bool JsonFilePreferenceStore::flushNow(bool wait)
{
    // Cleared before the snapshot, so a change that arrives during the write schedules a write of
    // its own.
    m_writeScheduled = false;
    {
        QMutexLocker locked(&m_mutex);
        if (m_pending.empty())
            return true;
    }
    std::unique_lock<std::mutex> io(m_io, std::defer_lock);
    if (wait) {
        io.lock();
    } else if (!io.try_lock()) {
        // A write of this instance runs on a worker: the changes go with the next attempt.
        m_writeScheduled = true;
        // The flag set above keeps changes made in these few milliseconds from adding a second
        // timer.
        QTimer::singleShot(kBusyRetryMs, this, [this]() { flush(); });
        return false;
    }
    QString stuckLock;
    {
        QMutexLocker locked(&m_mutex);
        stuckLock = m_stuckLock;
    }
    const QString lockPath = m_path + QStringLiteral(".lock");
    // The last write, when the store ends, waits for a lock that looked stuck too: the holder
    // may only be slow (one long write under load), and nothing is retried after it.
    const bool stuck = !stuckLock.isEmpty() && lockHolder(lockPath) == stuckLock;
    // The budget is 1000 ms at the end, 0 for a lock still held by the remembered holder, and 250
    // otherwise. A new holder gives a different text, and the normal wait applies again.
    if (!writeFile(m_ending ? kLastLockWaitMs : stuck ? 0 : kLockWaitMs, {}, nullptr, nullptr, nullptr)) {
        io.unlock();
        scheduleRetry();
        return false;
    }
    io.unlock();
    // A success ends the series of retries, so the next failure starts again at the shortest
    // delay.
    m_retryMs = 0;
    m_retry->stop();
    return true;
}

// The caller holds m_io. Under the lock file it reads the latest content, applies the pending
// changes, lets update add its own and replaces the file. On false m_pending is untouched, so
// nothing is forgotten. When update is given, writes and updated have to point at something.
bool JsonFilePreferenceStore::writeFile(int lockBudgetMs, const QStringList &keys,
                                        const std::function<ValueWrites(const StoredValues &)> *update, ValueWrites *writes,
                                        bool *updated)
{
    const QString lockPath = m_path + QStringLiteral(".lock");
    // Released by its destructor on every return, and so held from the read to the commit.
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    if (!takeLock(lock, lockBudgetMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError: {
            // Remembered so that flushNow() does not wait for the same holder again.
            const QString holder = lockHolder(lockPath);
            {
                QMutexLocker locked(&m_mutex);
                m_stuckLock = holder;
            }
            warnOnce(QStringLiteral("Preference file is locked by another writer; changes are kept in memory and retried: ")
                     + m_path);
            break;
        }
        case QLockFile::PermissionError:
            warnOnce(QStringLiteral("Preference folder is not writable (the lock file cannot be created); changes are kept "
                                    "in memory and retried: ")
                     + QFileInfo(m_path).absolutePath());
            break;
        default:
            warnOnce(QStringLiteral("Preference lock file cannot be used; changes are kept in memory and retried: ") + m_path
                     + QStringLiteral(".lock"));
            break;
        }
        return false;
    }
    {
        QMutexLocker locked(&m_mutex);
        m_stuckLock.clear();
    }
    // Merge this instance's changes into the latest file so another writer's keys survive.
    DiskState disk = readDisk();
    std::map<QString, json::Value> merged;
    std::map<QString, Pending> pending;
    switch (disk.kind) {
    case DiskState::Missing:
    case DiskState::Read: {
        // The file is the base, not m_values, so keys that another writer removed do not come
        // back.
        merged = std::move(disk.values);
        QMutexLocker locked(&m_mutex);
        // A copy with its serials, so the mutex can be let go during the slow save.
        pending = m_pending;
        break;
    }
    case DiskState::Damaged: {
        // What this instance read last is the best account of the file; it is written once
        // the damaged content is safe in a copy.
        if (!keepCopyAside(disk.problem))
            return false;
        QMutexLocker locked(&m_mutex);
        // Nothing can be merged from damaged content, so the values in memory become the base.
        merged = m_values;
        pending = m_pending;
        break;
    }
    case DiskState::Unreadable:
        warnOnce(QStringLiteral("Preference file cannot be read (") + disk.problem
                 + QStringLiteral("); it is not written over and changes are kept in memory: ") + m_path);
        return false;
    }
    for (const auto &kv : pending) {
        if (kv.second.value)
            merged[kv.first] = *kv.second.value;
        else
            merged.erase(kv.first);
    }
    if (update) {
        StoredValues current;
        // Each requested key gets an entry, an empty one when it has no value. As the lock file is
        // held, no other writer changes the file between this look and the save: a counter another
        // process raised from 4 to 5 is seen as 5.
        for (const QString &key : keys) {
            const auto it = merged.find(key);
            current[key] = it == merged.end() ? std::nullopt : std::optional<json::Value>(it->second);
        }
        *writes = (*update)(current);
        *updated = true;
        // Applied after the pending changes, so the update's value wins for a key in both.
        for (const auto &kv : *writes)
            merged[kv.first] = kv.second;
    }
    json::Object obj;
    for (auto &kv : merged)
        obj[kv.first.toStdString()] = kv.second;
    // Writes to a temporary file that takes the place of the real one at commit(), so a failure on
    // the way leaves the old content whole.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(json::encode(json::Value(std::move(obj)))) < 0 || !out.commit()) {
        const QFileInfo info(m_path);
        // Only chooses the wording: a read-only file is named first, then the folder, then the
        // general case.
        const QString what = info.exists() && !info.isWritable() ? QStringLiteral("Preference file is read-only")
                             : !QFileInfo(info.absolutePath()).isWritable() ? QStringLiteral("Preference folder is not writable")
                                                                            : QStringLiteral("Preference file could not be written");
        warnOnce(what + QStringLiteral(" (") + out.errorString() + QStringLiteral("); changes are kept in memory and retried: ")
                 + m_path);
        return false;
    }
    QMutexLocker locked(&m_mutex);
    // Changes made since the snapshot stay pending (and in the values); the rest is written.
    for (const auto &kv : pending) {
        const auto it = m_pending.find(kv.first);
        // If a key was snapshot with serial 5 and set again during the save, it now has 6: the
        // file holds the older value, and the newer one stays pending.
        if (it != m_pending.end() && it->second.serial == kv.second.serial)
            m_pending.erase(it);
    }
    // This also brings in keys that other writers stored, for which no changed signal is emitted
    // here.
    m_values = std::move(merged);
    for (const auto &kv : m_pending) {
        if (kv.second.value)
            m_values[kv.first] = *kv.second.value;
        else
            m_values.erase(kv.first);
    }
    // Forgotten after a success, so the same trouble is logged again should it return.
    m_lastProblem.clear();
    return true;
}

// The memory store has no pending set or file; each change is final once it is in the map.
std::optional<json::Value> MemoryPreferenceStore::value(const QString &key) const
{
    QMutexLocker locked(&m_mutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? std::nullopt : std::optional<json::Value>(it->second);
}
void MemoryPreferenceStore::setValue(const QString &key, json::Value value)
{
    {
        QMutexLocker locked(&m_mutex);
        m_values[key] = std::move(value);
    }
    Q_EMIT changed(key);
}
void MemoryPreferenceStore::remove(const QString &key)
{
    {
        QMutexLocker locked(&m_mutex);
        m_values.erase(key);
    }
    Q_EMIT changed(key);
}
bool MemoryPreferenceStore::writeValues(const std::vector<std::pair<QString, json::Value>> &values)
{
    {
        QMutexLocker locked(&m_mutex);
        // A refused write changes nothing and emits nothing, whereas the file store keeps the
        // values in memory.
        if (failWrites)
            return false;
        for (const auto &kv : values)
            m_values[kv.first] = kv.second;
        // Counts successful writeValues() and updateValues() calls, however many keys they carry;
        // setValue() and remove() do not count.
        ++writeCount;
    }
    for (const auto &kv : values)
        Q_EMIT changed(kv.first);
    return true;
}
bool MemoryPreferenceStore::updateValues(const QStringList &keys, const std::function<ValueWrites(const StoredValues &)> &update)
{
    QStringList written;
    {
        QMutexLocker locked(&m_mutex);
        if (failWrites)
            return false;
        StoredValues current;
        for (const QString &key : keys) {
            const auto it = m_values.find(key);
            current[key] = it == m_values.end() ? std::nullopt : std::optional<json::Value>(it->second);
        }
        // Here update runs with m_mutex held, so it must not call the store at all, not even to
        // read.
        for (auto &kv : update(current)) {
            written << kv.first;
            m_values[kv.first] = std::move(kv.second);
        }
        ++writeCount;
    }
    // On the store's own thread the slots run before this returns; from another thread the signals
    // are queued to it.
    QMetaObject::invokeMethod(this, [this, written] {
        for (const QString &key : written)
            Q_EMIT changed(key);
    }, QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    return true;
}
QStringList MemoryPreferenceStore::keys() const
{
    QMutexLocker locked(&m_mutex);
    QStringList out;
    for (const auto &kv : m_values)
        out << kv.first;
    return out;
}

} // namespace platform
