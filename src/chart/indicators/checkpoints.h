#pragma once
// Saved states of a running computation near the end of its input. The live refresh brings a
// candle list that equals the previous one up to its last candle or two; a computation then
// continues from the latest state saved at or before the first changed candle instead of
// starting again at candle 0. It performs the very same operations on the very same values
// from there on, so the result is identical, bit for bit, to a computation from scratch.
#include <algorithm>
#include <utility>
#include <vector>

namespace indicators {

// States are saved before each of the last this many indexes, and after the last one.
inline constexpr int kCheckpointSpan = 2;

template <class State>
struct Checkpoints {
    // (index, state before that index), indexes ascending.
    std::vector<std::pair<int, State>> saved;

    // The latest state saved at or before `index`, or nullptr.
    const std::pair<int, State> *latestAtOrBefore(int index) const
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            if (it->first <= index)
                return &*it;
        return nullptr;
    }
};

// Where a computation starts: candle `index` with `state` (candle 0 with a fresh state when
// nothing of the previous run can be reused).
template <class State>
struct RunStart {
    int index = 0;
    State state{};
};

template <class State>
RunStart<State> runStartOf(const Checkpoints<State> *previous, int firstChanged)
{
    if (previous && firstChanged > 0)
        if (const auto *cp = previous->latestAtOrBefore(firstChanged))
            return {cp->first, cp->second};
    return {};
}

// Runs step(i, state) for i = start.index .. len - 1 and saves the state before each of the
// last kCheckpointSpan indexes and after the last one. States the previous run saved before
// start.index are still valid (their inputs are unchanged) and are carried over.
template <class State, class Step>
Checkpoints<State> runWithCheckpoints(RunStart<State> start, int len, const Checkpoints<State> *previous, Step &&step)
{
    Checkpoints<State> out;
    const int firstCut = std::max(0, len - kCheckpointSpan);
    if (previous)
        for (const auto &[index, state] : previous->saved)
            if (index >= firstCut && index < start.index)
                out.saved.emplace_back(index, state);
    State state = std::move(start.state);
    for (int i = start.index; i < len; ++i) {
        if (i >= firstCut)
            out.saved.emplace_back(i, state);
        step(i, state);
    }
    out.saved.emplace_back(len, state);
    return out;
}

// Makes `out` `len` values long: the first `count` values of a previous result (none without
// one), then `fill` for the resumed computation to overwrite. `outSame` leading values `out`
// already holds are `previous`'s (an older result moved in to be written over): they are kept
// and only the rest of the prefix is copied.
template <class T>
void startFromPrefix(std::vector<T> &out, const std::vector<T> *previous, int count, int len, const T &fill,
                     int outSame = 0)
{
    const size_t n = size_t(std::max(len, 0));
    const size_t copied = previous && count > 0 ? size_t(std::min(count, len)) : 0;
    const size_t same = std::min({size_t(std::max(outSame, 0)), copied, out.size()});
    if (same > 0) {
        out.resize(n, fill);
        std::copy(previous->begin() + std::ptrdiff_t(same), previous->begin() + std::ptrdiff_t(copied),
                  out.begin() + std::ptrdiff_t(same));
        std::fill(out.begin() + std::ptrdiff_t(copied), out.end(), fill);
        return;
    }
    // Room for the whole result first: assigning the prefix and then growing would allocate and
    // move the history twice on every tick.
    out.clear();
    out.reserve(n);
    if (copied > 0)
        out.insert(out.end(), previous->begin(), previous->begin() + std::ptrdiff_t(copied));
    out.resize(n, fill);
}

} // namespace indicators
