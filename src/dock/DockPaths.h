#pragma once

#include <QStringList>

// How slot keys are combined into one sequence.
namespace DockPaths {

// The slot sequence of a strip: tools the saved order does not know yet first,
// then the saved order without the keys that are gone, then the applications the
// saved order does not mention yet; each key once.
QStringList sequence(const QStringList& order, const QStringList& tools, const QStringList& apps);
// `order` with `keys` inserted at `index` (clamped to the list) and their other
// occurrences removed.
QStringList merged(const QStringList& order, const QStringList& keys, qsizetype index);

} // namespace DockPaths
