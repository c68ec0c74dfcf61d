#include "platform/Accessibility.h"

#include "platform/Backends.h"
#include "platform/real/X11Accessibility.h"
#include "platform/sim/SimAccessibility.h"

namespace {
using AccessibilityBackends = Backends<Accessibility, SimAccessibility, makeBackend<X11Accessibility>>;
} // namespace

Accessibility& accessibility()
{
    return AccessibilityBackends::get();
}

SimAccessibility& simAccessibility()
{
    return AccessibilityBackends::sim();
}

void installAccessibility(std::unique_ptr<Accessibility> backend)
{
    AccessibilityBackends::install(std::move(backend));
}

QString describe(const AXValue& value)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("none"); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(const QString& s) const { return QLatin1Char('"') + s + QLatin1Char('"'); }
        QString operator()(const QPointF& p) const { return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()); }
        QString operator()(const QSizeF& s) const { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }
        QString operator()(const AXElement& e) const
        {
            return e.isApplication() ? QStringLiteral("app%1").arg(e.pid) : QStringLiteral("%1").arg(e.ref);
        }
        QString operator()(const AXRange& r) const { return QStringLiteral("{%1,%2}").arg(r.location).arg(r.length); }
        QString operator()(const QList<AXElement>& list) const
        {
            QStringList parts;
            for (const AXElement& e : list)
                parts.append((*this)(e));
            return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
        }
    };
    return std::visit(Visitor {}, value);
}
