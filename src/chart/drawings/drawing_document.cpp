/*
 * Converts drawings to JSON and back, keeps ids unique within a document, and merges two versions
 * of a document against the last one they shared. For comparison each entry is reduced to a
 * canonical text and keyed by its id or, without one, by its content; the merge then decides key
 * by key what survives. Reading, merging and comparing first pass through withUniqueIds, because
 * the keys rest on each id occurring once. Derived ids come from a hash, so equal input gives
 * equal ids. The functions keep no state between calls; the one cache is the encoded text in each
 * StoredDrawing.
 */
#include "chart/drawings/drawing_document.h"

#include "chart/drawings/drawing_json.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace drawings {

namespace {

// Appends v to out, calling itself for nested values. Objects lose their member order while arrays
// keep theirs, because the order of array elements is part of the content.
void documentCanonical(const json::Value &v, std::string &out)
{
    switch (v.kind()) {
    case boost::json::kind::object: {
        const json::Object &o = v.get_object();
        std::vector<const boost::json::key_value_pair *> members;
        members.reserve(o.size());
        for (const auto &m : o)
            members.push_back(&m);
        // Sorting makes {"b":1,"a":2} and {"a":2,"b":1} give the same text; otherwise an entry
        // rewritten with its members in another order would count as changed.
        std::sort(members.begin(), members.end(), [](auto *a, auto *b) { return a->key() < b->key(); });
        out += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i)
                out += ',';
            out += boost::json::serialize(json::Value(members[i]->key()));
            out += ':';
            documentCanonical(members[i]->value(), out);
        }
        out += '}';
        break;
    }
    case boost::json::kind::array: {
        const json::Array &a = v.get_array();
        out += '[';
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            documentCanonical(a[i], out);
        }
        out += ']';
        break;
    }
    case boost::json::kind::double_: out += boost::json::serialize(numberToJson(v.get_double())); break;
    default: out += boost::json::serialize(v); break;
    }
}

// One entry in the form it is compared by.
std::string documentNormalizedEntry(const json::Value &entry)
{
    // A readable entry goes through ChartDrawing and back, so whatever the decoding leaves out
    // makes no difference. An entry that cannot be decoded is compared by its full content.
    std::string out;
    if (const std::optional<ChartDrawing> d = drawingFromJson(entry))
        documentCanonical(json::Value(drawingToJson(*d)), out);
    else
        documentCanonical(entry, out);
    return out;
}

// One entry prepared for the merge. value points into the array given to documentKeyed, which has
// to outlive this and stay unmodified.
struct DocumentKeyedEntry {
    std::string key;
    std::string normalized;
    const json::Value *value;
};

// Entries by id (ids are unique, withUniqueIds); an entry without an id by its content.
std::vector<DocumentKeyedEntry> documentKeyed(const json::Array &entries)
{
    std::vector<DocumentKeyedEntry> out;
    std::map<std::string, int> seen;
    out.reserve(entries.size());
    // The prefixes "i" and "c" keep an id from matching the content of an entry without one.
    // Entries that are not objects are dropped, and the merge counts on that when it calls
    // get_object on the values.
    for (const json::Value &e : entries) {
        if (!e.is_object())
            continue;
        std::string normalized = documentNormalizedEntry(e);
        std::string key;
        const auto id = e.get_object().find("id");
        if (id != e.get_object().end() && id->value().is_string())
            key = "i" + std::string(id->value().get_string());
        else
            key = "c" + normalized;
        // The first holder of a key keeps it plain and the next gets "\x1f1" appended. Two
        // identical entries without ids thus stay two in the merge's maps and pair up one to one
        // with those of the other version.
        const int occurrence = seen[key]++;
        if (occurrence > 0)
            key += "\x1f" + std::to_string(occurrence);
        out.push_back({std::move(key), std::move(normalized), &e});
    }
    return out;
}

// Only a string counts as an id: an entry with "id": 7 is treated like one with no id, whereas an
// empty string is an id like any other.
std::optional<QString> documentEntryId(const json::Value &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto id = entry.get_object().find("id");
    if (id == entry.get_object().end() || !id->value().is_string())
        return std::nullopt;
    return json::toQString(id->value().get_string());
}

// The entry must be an object. A missing tool and one that is not a string both give the empty
// text, so two such entries count as having the same tool.
std::string documentEntryTool(const json::Value *entry)
{
    const auto tool = entry->get_object().find("tool");
    return tool != entry->get_object().end() && tool->value().is_string() ? std::string(tool->value().get_string()) : std::string();
}

json::Value documentWithId(const json::Value &entry, const QString &id)
{
    json::Value out = entry;
    QByteArray storage;
    out.get_object()["id"] = json::sv(id, storage);
    return out;
}

} // namespace

const QByteArray &StoredDrawing::json() const
{
    // Encoded on first use and kept. call_once lets several threads ask at the same time while one
    // encodes; the returned reference is valid as long as this object lives.
    std::call_once(m_encodedOnce, [this] { m_encoded = json::encode(json::Value(drawingToJson(m_drawing))); });
    return m_encoded;
}

// Both the list and its items are shared and const, so a copy of the list costs one pointer, and
// lists made from the same items can be compared by pointer first (sameEntries).
DrawingList makeDrawingList(std::vector<ChartDrawing> drawings)
{
    std::vector<StoredDrawingPtr> items;
    items.reserve(drawings.size());
    for (ChartDrawing &d : drawings)
        items.push_back(std::make_shared<const StoredDrawing>(std::move(d)));
    return std::make_shared<const std::vector<StoredDrawingPtr>>(std::move(items));
}

json::Array DrawingSnapshot::toJson() const
{
    json::Array out;
    out.reserve(drawings->size() + kept.size());
    for (const StoredDrawingPtr &d : *drawings)
        out.push_back(drawingToJson(d->drawing()));
    for (const json::Value &k : kept)
        out.push_back(k);
    return out;
}

QByteArray DrawingSnapshot::entriesText() const
{
    std::vector<const QByteArray *> parts;
    parts.reserve(drawings->size());
    // Starts with the two brackets and adds one comma per drawing: texts of 100 and 120 bytes
    // reserve 2 + 101 + 121 = 224. Kept entries are not counted, so the text may still grow beyond
    // this.
    qsizetype size = 2;
    for (const StoredDrawingPtr &d : *drawings) {
        parts.push_back(&d->json());
        size += parts.back()->size() + 1;
    }
    QByteArray text;
    text.reserve(size);
    text += '[';
    for (const QByteArray *part : parts) {
        text += *part;
        text += ',';
    }
    for (const json::Value &k : kept) {
        text += json::encode(k);
        text += ',';
    }
    // Each entry left a comma behind it, so the last one is removed. With no entries the text is
    // just "[", and chopping would take the bracket; the check makes the result "[]".
    if (text.size() > 1)
        text.chop(1);
    text += ']';
    return text;
}

// Order counts: the same drawings in another order are a difference.
bool DrawingSnapshot::sameEntries(const DrawingSnapshot &other) const
{
    if (drawings->size() != other.drawings->size() || kept != other.kept)
        return false;
    for (std::size_t i = 0; i < drawings->size(); ++i) {
        const StoredDrawingPtr &a = (*drawings)[i];
        const StoredDrawingPtr &b = (*other.drawings)[i];
        // Items shared by both lists are equal without encoding. Only different objects are
        // compared by text, which fills the cache of each.
        if (a != b && a->json() != b->json())
            return false;
    }
    return true;
}

// Tries until an id is neither zero nor taken. The loop has no other end, so a random source given
// here must sooner or later produce a free id.
QString newRandomDrawingId(const std::function<bool(const QString &)> &taken, const std::function<quint64()> &random)
{
    for (;;) {
        const quint64 n = random ? random() : QRandomGenerator::system()->generate64();
        const quint64 id = n & kMaxDrawingId;
        if (id == 0)
            continue;
        const QString text = QString::number(id);
        if (!taken(text))
            return text;
    }
}

// Depends on nothing but its arguments, so two devices that repair the same entries arrive at the
// same id. The salt rises by one whenever the result is zero or taken, which gives the next hash
// to try.
QString derivedDrawingId(const QString &id, const QString &seed, const std::function<bool(const QString &)> &taken)
{
    for (int salt = 0;; ++salt) {
        // The separators keep the parts apart: without them id "1" with seed "23" would hash like
        // id "12" with seed "3".
        const QByteArray digest = QCryptographicHash::hash(
            (id + QChar(0x1f) + seed + QChar(0x1f) + QString::number(salt)).toUtf8(), QCryptographicHash::Sha256);
        // The first eight bytes of the digest are read with the highest first, independent of the
        // machine's byte order.
        quint64 n = 0;
        for (int i = 0; i < 8; ++i)
            n = (n << 8) | quint8(digest[i]);
        n &= kMaxDrawingId;
        if (n == 0)
            continue;
        const QString text = QString::number(n);
        if (!taken(text))
            return text;
    }
}

// The first entry of an id keeps it and later ones get derived ids, in unchanged order: with ids
// 7, 7, 7 the second is derived with seed "1" and the third with seed "2". Entries without an id
// pass unchanged and non-objects are dropped. Running it on its own result changes nothing, so
// callers may repeat it freely.
json::Array withUniqueIds(const json::Array &entries)
{
    // All ids are collected before the first one is derived, so a new id cannot hit one that
    // appears further down the list.
    QSet<QString> all;
    for (const json::Value &e : entries)
        if (const std::optional<QString> id = documentEntryId(e))
            all.insert(*id);
    json::Array out;
    out.reserve(entries.size());
    QSet<QString> seen;
    std::map<QString, int> occurrences;
    const auto taken = [&](const QString &id) { return all.contains(id); };
    for (const json::Value &e : entries) {
        if (!e.is_object())
            continue;
        const std::optional<QString> id = documentEntryId(e);
        if (!id || !seen.contains(*id)) {
            if (id)
                seen.insert(*id);
            out.push_back(e);
            continue;
        }
        // The second and later entries of an id: the id and the occurrence give the new one.
        const QString fresh = derivedDrawingId(*id, QString::number(++occurrences[*id]), taken);
        all.insert(fresh);
        seen.insert(fresh);
        out.push_back(documentWithId(e, fresh));
    }
    return out;
}

// Splits entries into drawings and those that drawingFromJson does not accept, which are kept as
// they are so that they can be written back.
DrawingEntries readDrawingEntries(const json::Array &entries, int limit)
{
    DrawingEntries out;
    // The limit applies to the entries as they came, before non-objects are dropped; entries
    // beyond it land in neither list. A negative limit reads nothing.
    const std::size_t count = std::min<std::size_t>(entries.size(), std::size_t(std::max(limit, 0)));
    json::Array first;
    first.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        first.push_back(entries[i]);
    const json::Array unique = withUniqueIds(first);
    out.drawings.reserve(unique.size());
    for (const json::Value &entry : unique) {
        if (std::optional<ChartDrawing> d = drawingFromJson(entry))
            out.drawings.push_back(std::move(*d));
        else
            out.kept.push_back(entry);
    }
    return out;
}

json::Array drawingEntriesToJson(const std::vector<ChartDrawing> &drawings, const json::Array &kept)
{
    json::Array out;
    out.reserve(drawings.size() + kept.size());
    for (const ChartDrawing &d : drawings)
        out.push_back(drawingToJson(d));
    for (const json::Value &k : kept)
        out.push_back(k);
    return out;
}

QSet<QString> entryIds(const json::Array &entries)
{
    QSet<QString> out;
    out.reserve(qsizetype(entries.size()));
    for (const json::Value &e : entries)
        if (const std::optional<QString> id = documentEntryId(e))
            out.insert(*id);
    return out;
}

// Two lists give the same text when their entries match in order after normalization, even if the
// stored spelling differs.
QString normalizedEntriesText(const json::Array &entries)
{
    std::string out = "[";
    bool first = true;
    for (const json::Value &e : withUniqueIds(entries)) {
        if (!first)
            out += ',';
        first = false;
        out += documentNormalizedEntry(e);
    }
    out += ']';
    return QString::fromStdString(out);
}

// Three-way merge by key. Example: base 1, 2; local 1 edited and 3 added, 2 deleted; server 1, 2
// and a new 4. The result is the edited 1, then 4, then 3; 2 goes because the server left it
// unchanged. An edit wins over a deletion on the other side.
json::Array mergeDrawingEntries(const json::Array &baseEntries, const json::Array &localEntries,
                                const json::Array &serverEntries, bool localIsNewer, const QSet<QString> *serverDeleted)
{
    // These copies have to live until the end of the function: the keyed entries point into them,
    // and the maps point into the keyed entries.
    const json::Array base = withUniqueIds(baseEntries);
    const json::Array local = withUniqueIds(localEntries);
    const json::Array server = withUniqueIds(serverEntries);
    const std::vector<DocumentKeyedEntry> b = documentKeyed(base);
    const std::vector<DocumentKeyedEntry> l = documentKeyed(local);
    const std::vector<DocumentKeyedEntry> s = documentKeyed(server);
    std::map<std::string, const DocumentKeyedEntry *> inBase, inLocal, inServer;
    for (const DocumentKeyedEntry &e : b)
        inBase[e.key] = &e;
    for (const DocumentKeyedEntry &e : l)
        inLocal[e.key] = &e;
    for (const DocumentKeyedEntry &e : s)
        inServer[e.key] = &e;
    // Includes the ids of the base, so a derived id does not take over the id of a drawing that
    // was deleted since.
    QSet<QString> taken = entryIds(base);
    taken.unite(entryIds(local));
    taken.unite(entryIds(server));
    const auto find = [](const std::map<std::string, const DocumentKeyedEntry *> &m, const std::string &key) {
        const auto it = m.find(key);
        return it == m.end() ? nullptr : it->second;
    };
    const auto same = [](const DocumentKeyedEntry *x, const DocumentKeyedEntry *y) {
        // Two absent entries are the same, and an absent one differs from a present one; the
        // checks against the base below rely on this.
        return x == y || (x && y && x->normalized == y->normalized);
    };
    const auto deletedThere = [&](const DocumentKeyedEntry *e) {
        // Without a list of deletions, absence from the server means deleted there. With one, an
        // entry the list does not name stays although the server lacks it; entries without an id
        // cannot be named and count as deleted.
        if (!serverDeleted)
            return true;
        const std::optional<QString> id = documentEntryId(*e->value);
        return !id || serverDeleted->contains(*id);
    };
    // One id holding two different drawings (not one drawing edited on both sides): the one of the
    // newer side gets a derived id.
    const auto twoDrawings = [&](const std::string &key) {
        const DocumentKeyedEntry *was = find(inBase, key);
        const DocumentKeyedEntry *here = find(inLocal, key);
        const DocumentKeyedEntry *there = find(inServer, key);
        // Both sides must hold the id, differ from each other and both differ from the base; if
        // one side is unchanged, the other's edit simply wins.
        if (key.front() != 'i' || !here || !there || same(here, there) || same(here, was) || same(there, was))
            return false;
        // With no base entry the two were added independently under one id. With one, a different
        // tool on each side marks them as separate drawings.
        return !was || documentEntryTool(here->value) != documentEntryTool(there->value);
    };
    std::map<std::string, json::Value> renamed;
    const auto renamedEntry = [&](const std::string &key, const DocumentKeyedEntry *newer) -> const json::Value * {
        auto it = renamed.find(key);
        if (it == renamed.end()) {
            // The content is the seed, so the new id follows from the drawing itself. Map nodes do
            // not move, so the returned pointer stays valid while further entries are added.
            const QString fresh = derivedDrawingId(*documentEntryId(*newer->value), QString::fromStdString(newer->normalized),
                                                   [&](const QString &t) { return taken.contains(t); });
            taken.insert(fresh);
            it = renamed.emplace(key, documentWithId(*newer->value, fresh)).first;
        }
        return &it->second;
    };
    // The version of one key that the merge keeps from the given side, or none.
    const auto chosen = [&](const std::string &key, bool fromServer) -> const json::Value * {
        // The key comes from the local or the server list, so at least one of here and there is
        // set.
        const DocumentKeyedEntry *was = find(inBase, key);
        const DocumentKeyedEntry *here = find(inLocal, key);
        const DocumentKeyedEntry *there = find(inServer, key);
        if (twoDrawings(key)) {
            // True when the asked side is the newer one: server asked and local not newer, or
            // local asked and local newer. The older side keeps the id and the newer one is
            // renamed.
            const bool askedIsNewer = fromServer != localIsNewer;
            if (!askedIsNewer)
                return fromServer ? there->value : here->value;
            return renamedEntry(key, fromServer ? there : here);
        }
        if (same(here, there))
            return here ? here->value : there->value;
        if (here && there) {
            if (same(here, was))
                return there->value;  // changed on the server only
            if (same(there, was))
                return here->value;  // changed here only
            // Both sides edited the same drawing: the newer side's entry is taken whole, its
            // members are not mixed with the other's.
            return localIsNewer ? here->value : there->value;
        }
        if (here) {
            if (!was || !same(here, was))
                return here->value;  // added here, or changed here and deleted there
            return deletedThere(here) ? nullptr : here->value;
        }
        if (!was || !same(there, was))
            return there->value;  // added on the server, or changed there and deleted here
        return nullptr;           // deleted here
    };
    // The server's order leads. Entries that only the local side holds follow, along with the
    // local half of each id that held two drawings.
    json::Array out;
    for (const DocumentKeyedEntry &e : s)
        if (const json::Value *keep = chosen(e.key, true))
            out.push_back(*keep);
    for (const DocumentKeyedEntry &e : l) {
        if (find(inServer, e.key) && !twoDrawings(e.key))
            continue;  // one drawing, placed where the server has it
        if (const json::Value *keep = chosen(e.key, false))
            out.push_back(*keep);
    }
    return out;
}

// Cuts from the end and tells whether anything was dropped. In a merge result the local additions
// stand last, so they go first. The limit must not be negative, since the conversion would turn it
// into a huge one.
bool limitDrawingEntries(json::Array &entries, int limit)
{
    if (entries.size() <= std::size_t(limit))
        return false;
    entries.resize(std::size_t(limit));
    return true;
}

} // namespace drawings
