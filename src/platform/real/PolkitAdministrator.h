#pragma once

#include "platform/Administrator.h"

// Administrator rights through polkit: `pkexec HELPER TOOL ARGUMENTS…`, where the
// helper (installed by root, with its own polkit action that asks for an
// administrator's password every time) checks the request and the tool and runs a
// copy of it as root. pkexec exits 126 when the user dismissed its prompt and 127
// when the system refused.
class PolkitAdministrator : public Administrator {
public:
    static constexpr const char* helperPath = "/usr/local/libexec/delvane/DelvaneFansHelper";

    explicit PolkitAdministrator(
        QString pkexec = QStringLiteral("/usr/bin/pkexec"), QString helper = helperPath, bool helperOwnedByRoot = true);

    bool available() override;
    AdminRun runFanTool(const QString& tool, const QStringList& arguments, double seconds) override;

private:
    QString pkexec_;
    QString helper_;
    bool rootOwned_;
};
