#include "support/Fakes.h"

#include "base/OperationQueue.h"
#include "panel/Model.h"
#include "tools/QuickTools.h"

namespace {
std::vector<FeatureFakes::Installer>& installers()
{
    static std::vector<FeatureFakes::Installer> list;
    return list;
}
} // namespace

void FeatureFakes::add(Installer installer)
{
    installers().push_back(std::move(installer));
}

FeatureFakes::FeatureFakes(CallLog& log)
    : log_(log)
{
    for (const Installer& install : installers())
        install(*this, log_);
}

void FeatureFakes::model(const char* name, std::function<void(Model&)> make)
{
    model_.push_back(std::make_unique<StepOverride<Model&>>(
        Model::creation(), QString::fromLatin1(name), [this, make = std::move(make)](Model& m) {
            noteQueue(m);
            make(m);
        }));
}

void FeatureFakes::tools(const char* name, std::function<void(QuickTools&)> make)
{
    tools_.push_back(std::make_unique<StepOverride<QuickTools&>>(
        QuickTools::creation(), QString::fromLatin1(name), std::move(make)));
}

void FeatureFakes::noteQueue(const Model& model)
{
    if (model.fileSearch)
        log_.add(QStringLiteral("OperationQueue ") + model.fileSearch->label());
}
