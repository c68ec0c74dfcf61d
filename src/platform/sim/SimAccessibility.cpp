#include "platform/sim/SimAccessibility.h"

QString SimAccessibility::name(const AXElement& element) const
{
    return describe(AXValue(element));
}

bool SimAccessibility::trusted()
{
    std::lock_guard lock(mutex_);
    return trusted_;
}

AXElement SimAccessibility::application(qint32 pid)
{
    return AXElement { pid, 0 };
}

void SimAccessibility::setTimeout(const AXElement& element, double seconds)
{
    std::lock_guard lock(mutex_);
    log_.append(QStringLiteral("timeout %1 %2").arg(name(element)).arg(seconds));
}

AXValue SimAccessibility::attribute(const AXElement& element, const QString& attribute)
{
    std::lock_guard lock(mutex_);
    auto it = attributes_.find({ element.pid, element.ref });
    if (it == attributes_.end())
        return std::monostate {};
    auto value = it->second.find(attribute);
    return value == it->second.end() ? AXValue(std::monostate {}) : value->second;
}

void SimAccessibility::setAttribute(const AXElement& element, const QString& attribute, const AXValue& value)
{
    std::lock_guard lock(mutex_);
    log_.append(QStringLiteral("set %1 %2 %3").arg(name(element), attribute, describe(value)));
    if (ignored_.contains(attribute))
        return;
    attributes_[{ element.pid, element.ref }][attribute] = value;
}

void SimAccessibility::perform(const AXElement& element, const QString& action)
{
    std::lock_guard lock(mutex_);
    log_.append(QStringLiteral("perform %1 %2").arg(name(element), action));
    if (action != AX::press)
        return;
    auto button = closeButtons_.find(element.ref);
    if (button == closeButtons_.end())
        return;
    // The window goes away with its close button.
    const AXElement window = button->second;
    auto& app = attributes_[{ window.pid, 0 }];
    auto list = app.find(AX::windows);
    if (list != app.end())
        if (auto* windows = std::get_if<QList<AXElement>>(&list->second))
            windows->removeAll(window);
    attributes_.erase({ window.pid, window.ref });
    closeButtons_.erase(button);
}

void SimAccessibility::setTrusted(bool trusted)
{
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

AXElement SimAccessibility::addWindow(qint32 pid, const QString& title, const QRectF& frame, bool minimized)
{
    std::lock_guard lock(mutex_);
    const AXElement window { pid, nextRef_++ };
    const AXElement button { pid, nextRef_++ };
    auto& attrs = attributes_[{ pid, window.ref }];
    attrs[AX::role] = AX::windowRole;
    attrs[AX::title] = title;
    attrs[AX::minimized] = minimized;
    attrs[AX::position] = frame.topLeft();
    attrs[AX::size] = frame.size();
    attrs[AX::closeButton] = button;
    closeButtons_[button.ref] = window;
    auto& app = attributes_[{ pid, 0 }];
    auto list = app.find(AX::windows);
    if (list == app.end() || !std::holds_alternative<QList<AXElement>>(list->second))
        app[AX::windows] = QList<AXElement> { window };
    else
        std::get<QList<AXElement>>(list->second).append(window);
    return window;
}

void SimAccessibility::put(const AXElement& element, const QString& attribute, const AXValue& value)
{
    std::lock_guard lock(mutex_);
    auto& attrs = attributes_[{ element.pid, element.ref }];
    if (std::holds_alternative<std::monostate>(value))
        attrs.erase(attribute);
    else
        attrs[attribute] = value;
}

void SimAccessibility::ignoreWrites(const QString& attribute, bool ignore)
{
    std::lock_guard lock(mutex_);
    ignored_.removeAll(attribute);
    if (ignore)
        ignored_.append(attribute);
}

QStringList SimAccessibility::log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

void SimAccessibility::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

int SimAccessibility::count(const QString& linePrefix) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString& line : log_)
        n += line.startsWith(linePrefix);
    return n;
}
