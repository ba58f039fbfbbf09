#!/usr/bin/env python3
"""Checks the #include lines of src/ against the layer order written in docs/DEVELOPING.md.

Usage: check_include_order.py <src dir>     checks the tree; exit 1 on a violation or when it
                                            reads no file there
       check_include_order.py --self-test   checks the rules on a table of cases
       check_include_order.py --help        shows this text

A unit is a folder of src/ with its sub-folders (chart/indicators is a unit of its own; the files
directly in src/ belong to the composition root). A unit may include its own headers and those of
units of a lower rank; units of one rank never include each other, except the pairs in ALSO_ALLOWED
and the narrow interfaces of features: headers named *_interface.h or *_hooks.h, and pure headers
(plain data and functions: they include nothing of src/ but core/, hold no Q_OBJECT and no
QCoro::Task and declare no class derived from QObject or QWidget). Only features use another
feature's narrow interfaces; the rank below them includes no feature at all. A unit in
ONLY_INCLUDES includes only the units listed there. Inside chart/ every file lives in a room
(CHART_ROOMS): a room includes its own and lower rooms, never one of its own rank. The features laid
out by family (FEATURE_FAMILIES) hold their files directly in their folder or in one of their family
sub-folders. No include cycle is allowed between units, nor between the sub-folders of one feature or
of the rank below the features; every include counts, that of a narrow interface or a pure header
too. The composition root (shell/ with shell/kinds/) wires its sub-folders both ways. In the
folders of CALLS_IN_API_FILES a backend call (api::Call) is built only in a file named *_api.h or
*_api.cpp: views, states and rules ask their family's API file.
"""
import contextlib
import io
import os
import re
import sys
import tempfile

# Rank -> units, lowest first. Keep this table and the one in docs/DEVELOPING.md the same.
LAYERS = [
    (0, ['core']),
    (1, ['ui', 'platform']),
    (2, ['l10n', 'plot']),
    (3, ['api', 'market_data']),
    (4, ['settings']),
    (5, ['auth', 'signal_vocabulary']),
    (6, ['chart/indicators', 'widget_kit']),
    (7, ['dashboard', 'chart', 'alerts', 'services', 'signals', 'analytics', 'trades', 'company',
         'platform_admin']),
    (8, ['shell', '<root>']),
]
FEATURE_RANK = 7
# Same-rank includes that are allowed (includer, included).
ALSO_ALLOWED = {
    ('platform', 'ui'),                  # the platform layer returns the UI layer's futures
    ('<root>', 'shell'),                 # the library's entry point starts the application
}
# Units that include only these units besides their own files.
ONLY_INCLUDES = {
    'plot': {'core', 'ui'},  # the plot engine stands on the UI layer alone
    'signal_vocabulary': {'core', 'l10n', 'settings'},  # the code tables read the catalogue, not the UI
}
# The rooms of chart/, lowest first: a room includes its own and lower rooms, never one of its rank.
CHART_ROOMS = {'model': 0, 'drawings': 1, 'state': 2, 'price_panel': 3, 'panels': 4, 'header': 4, 'watch': 4,
               'page': 5}
# The family sub-folders of the features laid out by family: a file of these features lives directly
# in the feature's folder or in one of its families (platform_admin/ is flat: one prefix per family).
FEATURE_FAMILIES = {
    'signals': {'history', 'scanner', 'insights', 'intelligence', 'breakouts', 'tables', 'strategy',
                'shadow_books', 'smc', 'macd_profile'},
    'analytics': {'common', 'forecasts', 'confirmation', 'price_oi', 'structure', 'breakout_levels', 'trends',
                  'pulse', 'agreement'},
    'trades': {'book', 'pnl'},
    'company': {'common', 'members', 'groups', 'coins', 'users', 'setup', 'sign_in_designer', 'documents',
                'telegram', 'announcements'},
    'platform_admin': set(),
    'widget_kit': {'charts'},
    'shell': {'kinds'},
}
# Units outside the application library: the engine (only its C interface is shared) and the runner.
OUTSIDE = {
    'engine': set(),
    'windows': {'engine'},
}
# Application units that may include the engine's C interface.
ENGINE_USERS = {'<root>'}
# Folders whose backend calls (api::Call) are built only in their *_api files.
CALLS_IN_API_FILES = ('signals', 'analytics', 'trades', 'company', 'platform_admin', 'alerts', 'dashboard',
                      'chart/state')
CALL_BUILT = re.compile(r'\bapi::Call\b')
API_FILE = re.compile(r'_api\.(?:h|cpp)$')
# Generated headers and where they belong.
GENERATED = {'build_settings.h': 'core'}

RANK = {unit: rank for rank, units in LAYERS for unit in units}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of(path):
    """The unit of a path relative to src/ ("auth/session_state.h"), or None when unknown."""
    parts = path.split('/')
    if len(parts) == 1:
        return '<root>'
    if len(parts) >= 3 and '/'.join(parts[:2]) in RANK:
        return '/'.join(parts[:2])
    if parts[0] in RANK or parts[0] in OUTSIDE:
        return parts[0]
    return None


def room_of(path):
    """The room of a path in chart/ ("state" for "chart/state/x.h"); None for a file directly in chart/
    or a path outside chart/."""
    parts = path.split('/')
    if parts[0] != 'chart' or len(parts) < 3:
        return None
    return parts[1]


def subfolder_of(path):
    """The node of a path among the sub-folders of its unit: "signals/history" for
    "signals/history/x.h", "signals" for a file directly in the unit's folder."""
    unit = unit_of(path)
    if unit is None or unit == '<root>':
        return unit
    rest = path[len(unit) + 1:].split('/')
    return unit + '/' + rest[0] if len(rest) > 1 else unit


def check_family(path):
    """None when a file lies in a place its feature's layout allows (FEATURE_FAMILIES), else the reason."""
    unit = unit_of(path)
    if unit not in FEATURE_FAMILIES:
        return None
    rest = path[len(unit) + 1:].split('/')
    if len(rest) == 1:
        return None
    families = FEATURE_FAMILIES[unit]
    if not families:
        return '%s lies in a sub-folder, but %s/ is flat (one prefix per family)' % (path, unit)
    if rest[0] not in families or len(rest) > 2:
        return '%s lies in %s/%s, which is no family folder of %s/ (%s)' % (
            path, unit, '/'.join(rest[:-1]), unit, ', '.join(sorted(families)))
    return None


def check_calls(path, text):
    """The problems of a file that builds a backend call where only its family's *_api file may."""
    if not path.startswith(tuple(folder + '/' for folder in CALLS_IN_API_FILES)) or API_FILE.search(path):
        return []
    return ['src/%s:%d: an api::Call is built outside a *_api file: the call belongs in its family\'s _api file'
            % (path, number)
            for number, line in enumerate(text.split('\n'), 1) if CALL_BUILT.search(line.split('//', 1)[0])]


def is_narrow_interface(path):
    name = os.path.basename(path)
    return name.endswith('_interface.h') or name.endswith('_hooks.h')


def check_include(includer, included, pure=frozenset()):
    """None when `includer` (a path relative to src/) may include `included`, else the reason.
    `pure`: the pure headers of the tree."""
    src_unit, dst_unit = unit_of(includer), unit_of(included)
    if src_unit is None:
        return 'the folder of %s has no place in the layer order' % includer
    if dst_unit is None:
        return '%s is in a folder that has no place in the layer order' % included
    if src_unit == 'chart' and room_of(includer) is None:
        return '%s lies directly in chart/: every file of chart/ lives in a room' % includer
    if src_unit == dst_unit:
        if src_unit == 'chart':
            return check_room(includer, included)
        return None
    if src_unit in ONLY_INCLUDES and dst_unit not in ONLY_INCLUDES[src_unit]:
        return '%s includes only %s: %s may not include %s' % (
            src_unit, ', '.join(sorted(ONLY_INCLUDES[src_unit])), includer, included)
    if src_unit in OUTSIDE:
        if dst_unit in OUTSIDE[src_unit]:
            return None
        return '%s (outside the application library) may not include %s' % (src_unit, dst_unit)
    if dst_unit in OUTSIDE:
        if dst_unit == 'engine' and src_unit in ENGINE_USERS:
            return None
        return '%s may not include %s, which is outside the application library' % (src_unit, dst_unit)
    src_rank, dst_rank = RANK[src_unit], RANK[dst_unit]
    if dst_rank < src_rank or (src_unit, dst_unit) in ALSO_ALLOWED:
        return None
    if src_rank == dst_rank == FEATURE_RANK and (included in pure or is_narrow_interface(included)):
        return None
    if src_rank == dst_rank:
        if src_rank == FEATURE_RANK:
            return ('features include each other only through a narrow interface (*_interface.h, *_hooks.h): '
                    '%s may not include %s' % (src_unit, included))
        return '%s and %s stand side by side and may not include each other' % (src_unit, dst_unit)
    return '%s (rank %d) may not include %s (rank %d): it stands above' % (src_unit, src_rank, dst_unit, dst_rank)


def check_room(includer, included):
    """None when one file of chart/ may include another by their rooms, else the reason."""
    a, b = room_of(includer), room_of(included)
    if b is None:
        return '%s lies directly in chart/: every file of chart/ lives in a room' % included
    if a not in CHART_ROOMS:
        return 'chart/%s is no room of chart/ (%s)' % (a, ', '.join(CHART_ROOMS))
    if b not in CHART_ROOMS:
        return 'chart/%s is no room of chart/ (%s)' % (b, ', '.join(CHART_ROOMS))
    if a == b or CHART_ROOMS[b] < CHART_ROOMS[a]:
        return None
    if CHART_ROOMS[a] == CHART_ROOMS[b]:
        return 'chart/%s and chart/%s stand side by side and may not include each other: %s' % (a, b, included)
    return 'chart/%s may not include chart/%s, which stands above it: %s' % (a, b, included)


PURE_REFUSED = re.compile(r'\bQ_OBJECT\b|\bQCoro::Task\b'
                          # a class derived from QObject or QWidget, among its bases or alone
                          r'|\b(?:class|struct)\s+\w+(?:\s+final)?\s*:[^;{}()]*\bQ(?:Object|Widget)\b')


def is_pure(path, includes, text):
    """A pure header: plain data and functions that include nothing of src/ but core/, with no
    Q_OBJECT, no QCoro::Task and no class derived from QObject or QWidget."""
    return (path.endswith('.h') and all(unit_of(i) == 'core' for i in includes)
            and not PURE_REFUSED.search(text))


def resolve(includer, target, exists):
    """The path relative to src/ that an include names, or None for a local file that is no header of src/."""
    if target in GENERATED:
        return GENERATED[target] + '/' + target
    if '/' in target and exists(target):
        return target
    local = os.path.normpath(os.path.join(os.path.dirname(includer), target))
    if exists(local):
        return local
    if '/' in target and target.split('/')[0] in RANK:
        return target  # a header of a known folder that does not exist (yet): check it anyway
    return None  # moc output and other generated local files


def find_cycles(edges):
    """Every set of units that include each other in a ring (strongly connected, more than one)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            ring = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                ring.append(w)
                if w == v:
                    break
            if len(ring) > 1:
                result.append(sorted(ring))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def checks_subfolder_rings(unit):
    """Whether the sub-folders of a unit must not include each other in a ring: those of the
    features and of the rank below them. The composition root is exempt: the root calls the
    registration of shell/kinds, which builds its services from the root's context."""
    return FEATURE_RANK - 1 <= RANK.get(unit, 0) <= FEATURE_RANK


def check_tree(src):
    """The problems of the tree under `src` and the number of files read."""
    texts = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith(('.h', '.cpp')):
                path = os.path.join(root, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    texts[os.path.relpath(path, src).replace(os.sep, '/')] = f.read()
    return check_files(texts), len(texts)


def check_files(texts):
    """The problems of the files `texts` (path relative to src/ -> text)."""
    files = sorted(texts)
    known = set(files)
    includes = {}
    for path in files:
        for number, line in enumerate(texts[path].split('\n'), 1):
            m = INCLUDE.match(line)
            if m:
                included = resolve(path, m.group(1), known.__contains__)
                if included is not None:
                    includes.setdefault(path, []).append((number, included))
    pure = frozenset(p for p in files if is_pure(p, [i for _, i in includes.get(p, [])], texts[p]))
    problems, edges, sub_edges = [], {}, {}
    for path in sorted(files):
        if unit_of(path) == 'chart' and room_of(path) is None:
            problems.append('src/%s: a file directly in chart/; every file of chart/ lives in a room' % path)
        family = check_family(path)
        if family:
            problems.append('src/%s: %s' % (path, family))
        problems += check_calls(path, texts[path])
        for number, included in includes.get(path, []):
            reason = check_include(path, included, pure)
            if reason:
                problems.append('src/%s:%d: %s' % (path, number, reason))
            a, b = unit_of(path), unit_of(included)
            if a and b and a != b:
                edges.setdefault(a, set()).add(b)
            sa, sb = subfolder_of(path), subfolder_of(included)
            if a and a == b and sa != sb and checks_subfolder_rings(a):
                sub_edges.setdefault(sa, set()).add(sb)
    for ring in find_cycles(edges):
        problems.append('include cycle between folders: %s' % ' <-> '.join(ring))
    for ring in find_cycles(sub_edges):
        problems.append('include cycle between the sub-folders of %s: %s' % (unit_of(ring[0] + '/x.h'), ' <-> '.join(ring)))
    return problems


def self_test():
    allowed = [
        ('auth/sign_in_screen.cpp', 'settings/company_site_settings.h'),
        ('settings/company_site_settings.cpp', 'api/api_client.h'),
        ('platform/method_channel.cpp', 'ui/future.h'),
        ('market_data/shared_ticker_store.h', 'ui/async.h'),
        ('dashboard/signed_in_home.cpp', 'auth/session_state.h'),
        ('alerts/rsi_divergence_detector.cpp', 'chart/indicators/rsi.h'),
        ('analytics/structure/tested_zones.cpp', 'market_data/kline_client.h'),
        ('chart/indicators/rsi.cpp', 'plot/series.h'),
        ('chart/page/chart_workspace.cpp', 'chart/drawings/trend_line.h'),
        ('dashboard/home.cpp', 'alerts/alert_hooks.h'),
        ('dashboard/home.cpp', 'ui/widgets/card.h'),
        ('l10n/catalogue.cpp', 'ui/widgets/shared_texts.h'),
        ('ui/widgets/card.cpp', 'ui/style.h'),
        ('shell/app_root.cpp', 'dashboard/signed_in_home.h'),
        ('app_entry.cpp', 'engine/app_abi.h'),
        ('app_entry.cpp', 'shell/app_host.h'),
        ('windows/runner/host_window.cpp', 'engine/engine.h'),
        ('core/json.cpp', 'core/build_settings.h'),
    ]
    refused = [
        ('api/api_client.cpp', 'auth/session_state.h'),
        ('api/error_texts.cpp', 'settings/company_site_settings.h'),
        ('auth/sign_in_screen.cpp', 'dashboard/signed_in_home.h'),
        ('auth/session_state.cpp', 'shell/app_context.h'),
        ('ui/async.h', 'platform/services.h'),
        ('ui/widgets/card.cpp', 'settings/display_settings.h'),
        ('ui/widgets/card.cpp', 'l10n/catalogue.h'),
        ('api/server_registry.cpp', 'market_data/binance_access.h'),
        ('dashboard/home.cpp', 'alerts/price_alert_monitor.h'),
        ('plot/plot_view.cpp', 'chart/indicators/rsi.h'),
        ('plot/plot_view.cpp', 'chart/page/chart_workspace.h'),
        ('alerts/x.cpp', 'chart/page/chart_workspace.h'),
        ('core/json.cpp', 'ui/notifier.h'),
        ('shell/app_root.cpp', 'windows/runner/utils.h'),
        ('engine/engine.cpp', 'core/json.h'),
        ('auth/x.cpp', 'engine/app_abi.h'),
        ('gadgets/x.cpp', 'core/json.h'),
        ('core/x.cpp', 'gadgets/y.h'),
    ]
    # Features meet through narrow interfaces and pure headers; the rank below them (rank 6)
    # includes no feature at all.
    pure = frozenset({'alerts/price_alert.h', 'analytics/price_oi/price_oi_types.h'})
    allowed += [
        ('dashboard/brief.cpp', 'analytics/price_oi/price_oi_types.h'),
        ('signals/scanner/x.cpp', 'alerts/price_alert.h'),
        ('shell/app_root.cpp', 'alerts/price_alert_monitor.h'),
    ]
    refused += [
        ('plot/plot_view.cpp', 'alerts/alert_hooks.h'),
        ('market_data/x.cpp', 'analytics/price_oi/price_oi_types.h'),
        ('chart/indicators/x.cpp', 'alerts/price_alert_monitor.h'),
        ('chart/indicators/structure_overlays.h', 'alerts/price_alert.h'),
        ('widget_kit/charts/x.cpp', 'analytics/price_oi/price_oi_types.h'),
        ('widget_kit/x.cpp', 'alerts/alert_hooks.h'),
        ('dashboard/x.cpp', 'alerts/price_alert_monitor.h'),
    ]
    # The plot engine stands on core/ and ui/ alone.
    allowed += [
        ('plot/plot_view.cpp', 'ui/theme.h'),
        ('plot/plot_view.cpp', 'core/json.h'),
        ('plot/zoom_pan_area.cpp', 'plot/chart_zoom.h'),
        ('chart/price_panel/price_panel.cpp', 'plot/plot_view.h'),
        ('signals/history/x.cpp', 'plot/plot_view.h'),
    ]
    refused += [
        ('plot/plot_view.cpp', 'platform/preferences.h'),
        ('plot/plot_view.cpp', 'l10n/catalogue.h'),
        ('plot/plot_view.cpp', 'chart/model/candle_list.h'),
    ]
    # The signal vocabulary stands on core/, l10n/ and settings/ alone.
    allowed += [
        ('signal_vocabulary/label_formatters.cpp', 'l10n/app_localizations.h'),
        ('signal_vocabulary/label_formatters.cpp', 'settings/market_colors.h'),
        ('alerts/notification_message.cpp', 'signal_vocabulary/label_formatters.h'),
        ('settings/widgets/x.cpp', 'core/json.h'),
    ]
    refused += [
        ('signal_vocabulary/label_formatters.cpp', 'ui/theme.h'),
        ('signal_vocabulary/label_formatters.cpp', 'api/api_client.h'),
        ('signal_vocabulary/label_formatters.cpp', 'auth/session_state.h'),
        ('settings/widgets/x.cpp', 'signal_vocabulary/label_formatters.h'),
    ]
    # The rooms of chart/.
    allowed += [
        ('chart/state/price_chart_state.cpp', 'chart/model/candle_list.h'),
        ('chart/state/price_chart_state.cpp', 'chart/drawings/drawing_controller.h'),
        ('chart/state/price_chart_state.cpp', 'chart/state/pointer_notifiers.h'),
        ('chart/panels/indicator_panel.cpp', 'chart/price_panel/chart_axes.h'),
        ('chart/header/chart_header.cpp', 'chart/state/price_chart_state.h'),
        ('chart/page/price_chart_page.cpp', 'chart/watch/chart_watch_list.h'),
        ('chart/page/price_chart_page.cpp', 'chart/header/chart_header.h'),
        ('chart/model/candle_payload.cpp', 'chart/indicators/indicator_cache.h'),
        ('chart/drawings/drawing_layer.cpp', 'chart/model/chart_viewport.h'),
    ]
    refused += [
        ('chart/price_chart_state.cpp', 'core/json.h'),
        ('chart/state/price_chart_state.cpp', 'chart/price_panel/chart_crosshair.h'),
        ('chart/model/candle_payload.cpp', 'chart/state/price_chart_state.h'),
        ('chart/drawings/drawing_layer.cpp', 'chart/state/price_chart_state.h'),
        ('chart/price_panel/price_panel.cpp', 'chart/panels/indicator_panel.h'),
        ('chart/panels/panel_slots.cpp', 'chart/header/chart_header.h'),
        ('chart/header/chart_header.cpp', 'chart/watch/chart_watch_list.h'),
        ('chart/watch/chart_watch_list.cpp', 'chart/panels/panel_slots.h'),
        ('chart/state/x.cpp', 'chart/price_chart_state.h'),
        ('chart/state/x.cpp', 'chart/garden/y.h'),
    ]
    failures = []
    for a, b in allowed:
        reason = check_include(a, b, pure)
        if reason:
            failures.append('refused but allowed by the order: %s -> %s (%s)' % (a, b, reason))
    for a, b in refused:
        if check_include(a, b, pure) is None:
            failures.append('allowed but against the order: %s -> %s' % (a, b))
    rings = find_cycles({'a': {'b'}, 'b': {'c'}, 'c': {'a'}, 'd': {'a'}})
    if rings != [['a', 'b', 'c']]:
        failures.append('cycle finder: %r' % rings)
    if find_cycles({'a': {'b'}, 'b': set()}):
        failures.append('cycle finder sees a cycle in a line')
    if not is_pure('alerts/price_alert_types.h', ['core/json.h'], 'struct PriceAlert { int id; };'):
        failures.append('a plain header counts as not pure')
    for text in ('class A : public QObject { Q_OBJECT };', 'QCoro::Task<void> load();',
                 'class FollowThroughPanel : public QWidget {\npublic:\n};',
                 'class A final : public QObject {};', 'struct B : QWidget {};',
                 'class C\n    : public Base,\n      private QObject {};'):
        if is_pure('alerts/x.h', ['core/json.h'], text):
            failures.append('counted as pure: %r' % text)
    for text in ('class QWidget;\nQWidget *labelValueRow(QWidget *parent);', 'struct A { QObject *owner = nullptr; };',
                 'class Board : public QWidgetFactory {};', 'enum class Kind : int { a };'):
        if not is_pure('alerts/x.h', ['core/json.h'], text):
            failures.append('counted as not pure: %r' % text)
    if is_pure('alerts/x.h', ['ui/notifier.h'], ''):
        failures.append('a header that includes ui/ counts as pure')
    if is_pure('alerts/x.cpp', [], ''):
        failures.append('a source file counts as pure')
    for path, ok in [('signals/history/signal_history_state.h', True), ('signals/signal_kinds.h', True),
                     ('analytics/structure/tested_zones.h', True), ('company/members/x.cpp', True),
                     ('platform_admin/api_servers_page.cpp', True), ('widget_kit/charts/sparkline_chart.h', True),
                     ('shell/kinds/signals_kinds.cpp', True), ('dashboard/any/where.h', True),
                     ('signals/scanners/x.h', False), ('signals/history/deep/x.h', False),
                     ('platform_admin/api_servers/x.h', False), ('trades/journal/x.h', False),
                     ('widget_kit/plots/x.h', False)]:
        if (check_family(path) is None) != ok:
            failures.append('family folder of %s: %s' % (path, check_family(path)))
    if not checks_subfolder_rings('signals') or not checks_subfolder_rings('widget_kit') or checks_subfolder_rings('shell'):
        failures.append('sub-folder rings are checked for features and the widget kit, not for the composition root')
    sub_rings = find_cycles({'signals/history': {'signals/scanner'}, 'signals/scanner': {'signals/history'}})
    if sub_rings != [['signals/history', 'signals/scanner']]:
        failures.append('sub-folder cycle finder: %r' % sub_rings)
    if subfolder_of('signals/history/a.h') != 'signals/history' or subfolder_of('signals/a.h') != 'signals':
        failures.append('sub-folders: %s, %s' % (subfolder_of('signals/history/a.h'), subfolder_of('signals/a.h')))
    if subfolder_of('chart/indicators/liquidity/a.h') != 'chart/indicators/liquidity':
        failures.append('sub-folder of chart/indicators: %s' % subfolder_of('chart/indicators/liquidity/a.h'))
    failures += self_test_tree()
    for f in failures:
        print(f)
    print('%d allowed and %d refused cases, %d failures' % (len(allowed), len(refused), len(failures)))
    return 1 if failures else 0


def self_test_tree():
    """The rules that need a tree: the include cycles, which count every include, that of a pure
    header too; a widget header is no pure header; the exit codes."""
    failures = []
    pure = '#pragma once\n#include "core/json.h"\nstruct Zone { double low = 0; };\n'
    cases = [
        ('a cycle between folders through pure headers', {
            'analytics/structure/zones.h': pure,
            'analytics/forecasts/rows.cpp': '#include "signals/shadow_books/labels.h"\n',
            'signals/shadow_books/labels.h': pure,
            'signals/intelligence/view.cpp': '#include "analytics/structure/zones.h"\n',
        }, ['include cycle between folders: analytics <-> signals']),
        ('a cycle between the sub-folders of a feature through a pure header', {
            'signals/intelligence/types.h': pure,
            'signals/intelligence/page.cpp': '#include "signals/breakouts/feed_widget.h"\n',
            'signals/breakouts/feed_widget.h': '#pragma once\n#include "ui/widgets/card.h"\n',
            'signals/breakouts/feed_types.cpp': '#include "signals/intelligence/types.h"\n',
            'ui/widgets/card.h': '#pragma once\n',
        }, ['include cycle between the sub-folders of signals: signals/breakouts <-> signals/intelligence']),
        ('a line through pure headers', {
            'analytics/structure/zones.h': pure,
            'signals/intelligence/view.cpp': '#include "analytics/structure/zones.h"\n',
            'dashboard/brief.cpp': '#include "analytics/structure/zones.h"\n#include "signals/intelligence/view.h"\n',
            'signals/intelligence/view.h': '#pragma once\n#include "core/json.h"\nclass View : public QObject { Q_OBJECT };\n',
        }, ['src/dashboard/brief.cpp:2: features include each other only through a narrow interface '
            '(*_interface.h, *_hooks.h): dashboard may not include signals/intelligence/view.h']),
        ('a widget declared without Q_OBJECT', {
            'analytics/breakout_levels/panel.h': '#pragma once\n#include "core/json.h"\n'
                                                 'class Panel : public QWidget {\npublic:\n    Panel();\n};\n',
            'signals/intelligence/view.cpp': '#include "analytics/breakout_levels/panel.h"\n',
        }, ['src/signals/intelligence/view.cpp:1: features include each other only through a narrow interface '
            '(*_interface.h, *_hooks.h): signals may not include analytics/breakout_levels/panel.h']),
        ('backend calls are built in the _api files only', {
            'analytics/trends/trend_tracker_api.cpp': 'api::Call trendTrackerCall()\n{\n    api::Call call;\n}\n',
            'analytics/trends/trend_alert_history.cpp': '// Asks through trend_tracker_api.h, never an api::Call here.\n'
                                                        'QWidget *view()\n{\n    api::Call call;\n}\n',
            'chart/state/price_chart_smc.cpp': 'const api::Call call = overlayCall();\n',
            'chart/model/call_text.h': '#pragma once\nstruct Text { api::Call call; };\n',
            'auth/sign_in_controller.cpp': 'api::Call call;\n',
            'dashboard/dashboard_api.h': 'api::Call dashboardCall();\n',
            'signals/signals_api.cpp': 'api::CallRule rule;\n',
            'signals/scanner/scanner_signals_state.cpp': 'api::CallRule rule;\n',
        }, ['src/analytics/trends/trend_alert_history.cpp:4: an api::Call is built outside a *_api file: the call '
            'belongs in its family\'s _api file',
            'src/chart/state/price_chart_smc.cpp:1: an api::Call is built outside a *_api file: the call belongs in '
            'its family\'s _api file']),
        ('rank 6 includes a pure header of a feature', {
            'alerts/divergence.h': pure,
            'chart/indicators/overlays.h': '#pragma once\n#include "alerts/divergence.h"\n',
        }, ['src/chart/indicators/overlays.h:2: chart/indicators (rank 6) may not include alerts (rank 7): '
            'it stands above']),
    ]
    for name, texts, expected in cases:
        problems = check_files(texts)
        if problems != expected:
            failures.append('%s: %r' % (name, problems))
    with tempfile.TemporaryDirectory() as empty, contextlib.redirect_stdout(io.StringIO()) as out:
        code_empty = main(['check', empty])
        code_missing = main(['check', os.path.join(empty, 'src')])
        code_help = main(['check', '--help'])
    if code_empty == 0 or code_missing == 0:
        failures.append('a tree without files passes (%d, %d)' % (code_empty, code_missing))
    if code_help != 0 or 'Usage:' not in out.getvalue():
        failures.append('--help answers %d' % code_help)
    return failures


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        return self_test()
    if len(argv) == 2 and argv[1] in ('--help', '-h'):
        print(__doc__)
        return 0
    if len(argv) != 2 or argv[1].startswith('-'):
        print(__doc__)
        return 2
    problems, count = check_tree(argv[1])
    if count == 0:
        print('no .h or .cpp file read under %s: nothing was checked' % argv[1])
        return 1
    for p in problems:
        print(p)
    print('%d files checked, %d problems (includes against the layer order, calls outside the _api files)'
          % (count, len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
