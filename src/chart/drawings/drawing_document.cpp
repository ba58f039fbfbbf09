#include "chart/drawings/drawing_document.h"

#include "chart/drawings/drawing_json.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace drawings {

namespace {

void documentCanonical(const json::Value &v, std::string &out)
{
    switch (v.kind()) {
    case boost::json::kind::object: {
        const json::Object &o = v.get_object();
        std::vector<const boost::json::key_value_pair *> members;
        members.reserve(o.size());
        for (const auto &m : o)
            members.push_back(&m);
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
    std::string out;
    if (const std::optional<ChartDrawing> d = drawingFromJson(entry))
        documentCanonical(json::Value(drawingToJson(*d)), out);
    else
        documentCanonical(entry, out);
    return out;
}

struct DocumentKeyedEntry {
    std::string key;
    std::string normalized;
    const json::Value *value;
};

// Entries by id; a repeated id is told apart by its occurrence, an entry without an id by its
// content.
std::vector<DocumentKeyedEntry> documentKeyed(const json::Array &entries)
{
    std::vector<DocumentKeyedEntry> out;
    std::map<std::string, int> seen;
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
        const int occurrence = seen[key]++;
        if (occurrence > 0)
            key += "\x1f" + std::to_string(occurrence);
        out.push_back({std::move(key), std::move(normalized), &e});
    }
    return out;
}

} // namespace

DrawingEntries readDrawingEntries(const json::Array &entries, int limit)
{
    DrawingEntries out;
    std::set<QString> ids;
    const std::size_t count = std::min<std::size_t>(entries.size(), std::size_t(std::max(limit, 0)));
    out.drawings.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const json::Value &entry = entries[i];
        if (!entry.is_object())
            continue;
        std::optional<ChartDrawing> d = drawingFromJson(entry);
        if (d && ids.insert(d->id).second)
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

QString normalizedEntriesText(const json::Array &entries)
{
    std::string out = "[";
    bool first = true;
    for (const json::Value &e : entries) {
        if (!e.is_object())
            continue;
        if (!first)
            out += ',';
        first = false;
        out += documentNormalizedEntry(e);
    }
    out += ']';
    return QString::fromStdString(out);
}

json::Array mergeDrawingEntries(const json::Array &base, const json::Array &local, const json::Array &server,
                                bool localIsNewer)
{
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
    const auto find = [](const std::map<std::string, const DocumentKeyedEntry *> &m, const std::string &key) {
        const auto it = m.find(key);
        return it == m.end() ? nullptr : it->second;
    };
    const auto same = [](const DocumentKeyedEntry *x, const DocumentKeyedEntry *y) {
        return x == y || (x && y && x->normalized == y->normalized);
    };
    // The version of one id that the merge keeps, or none.
    const auto chosen = [&](const std::string &key) -> const DocumentKeyedEntry * {
        const DocumentKeyedEntry *was = find(inBase, key);
        const DocumentKeyedEntry *here = find(inLocal, key);
        const DocumentKeyedEntry *there = find(inServer, key);
        if (same(here, there))
            return here ? here : there;
        if (same(here, was))
            return there;  // changed or deleted on the server only
        if (same(there, was))
            return here;  // changed or deleted here only
        if (!here || !there)
            return here ? here : there;  // deleted on one side, changed on the other
        return localIsNewer ? here : there;
    };
    json::Array out;
    for (const DocumentKeyedEntry &e : s)
        if (const DocumentKeyedEntry *keep = chosen(e.key))
            out.push_back(*keep->value);
    for (const DocumentKeyedEntry &e : l)
        if (!inServer.count(e.key))
            if (const DocumentKeyedEntry *keep = chosen(e.key))
                out.push_back(*keep->value);
    return out;
}

} // namespace drawings
