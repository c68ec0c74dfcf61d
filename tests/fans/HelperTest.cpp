// The privileged helper's checks, driven in this process without installing it:
// what it accepts of a request, and the copy it makes and checks before it runs it.
#include "fans/Helper.h"
#include "fans/Sha256.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fanshelper;

std::string digest(const QByteArray& data)
{
    Sha256 hash;
    hash.add(data.constData(), std::size_t(data.size()));
    return hash.hex();
}

class Helper : public ::testing::Test {
protected:
    void SetUp() override
    {
        heartbeat = "/tmp/delvane-fans-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        QFile file(QString::fromStdString(heartbeat));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        base = env.path(QStringLiteral("root")).toStdString();
        ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
        tool = env.path(QStringLiteral("DelvaneFans")).toStdString();
        env.write(QStringLiteral("DelvaneFans"), script, true);
    }
    void TearDown() override { ::unlink(heartbeat.c_str()); }

    TestEnv env;
    std::string heartbeat, base, tool;
    const QByteArray script = "#!/bin/sh\necho \"ran $*\"\nexit 4\n";
    const Caller caller { getuid(), getpid() };
};

TEST_F(Helper, AcceptsOnlyTheRequestsOfTheProgram)
{
    const std::string pid = std::to_string(getpid());
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> cases = {
        { { "auto" }, 0 },
        { { "10", heartbeat, pid }, 0 },
        { { "60", heartbeat, pid }, 0 },
        { { "status" }, badRequest },
        { { "test", heartbeat, pid }, badRequest },
        { { "15", heartbeat, pid }, badRequest },
        { { "auto", "now" }, badRequest },
        { { "10", heartbeat }, badRequest },
        { { "10", "/etc/passwd", pid }, badRequest },
        { { "10", heartbeat, std::to_string(getppid()) }, badCaller },
        { { "10", heartbeat, "1" }, badCaller },
        { { "10", heartbeat, pid + "x" }, badCaller },
        { { "10", "/tmp/delvane-fans-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(),
              pid },
            badCaller },
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.arguments)
            line += word + " ";
        EXPECT_EQ(checkRequest(c.arguments, caller), c.status) << line;
    }
    // A heartbeat of another user, or one that is a link.
    EXPECT_EQ(checkRequest({ "10", heartbeat, pid }, Caller { caller.uid + 1, caller.parent }), badCaller);
    ::unlink(heartbeat.c_str());
    ASSERT_EQ(::symlink(tool.c_str(), heartbeat.c_str()), 0);
    EXPECT_EQ(checkRequest({ "10", heartbeat, pid }, caller), badCaller);
}

TEST_F(Helper, RunsOnlyACheckedCopyInAFolderOfItsOwn)
{
    std::string folder;
    {
        Copy copy;
        ASSERT_EQ(copyAndCheck(tool, base, digest(script), copy), 0);
        folder = copy.folder();
        struct stat place { };
        ASSERT_EQ(::stat(folder.c_str(), &place), 0);
        EXPECT_EQ(place.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.rfind(base + "/delvane-fans.", 0), 0u);
        // Changing the user's file now changes nothing of what runs.
        env.write(QStringLiteral("DelvaneFans"), "#!/bin/sh\necho other\n", true);
        EXPECT_EQ(runCopy(copy, { "10", "x", "y" }, toolEnvironment()), 4);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder))) << "the copy goes with its folder";

    struct Case {
        const char* name;
        std::string tool, base, digest;
        int status;
    };
    const std::string wrong(64, '0');
    const std::string link = env.path(QStringLiteral("link")).toStdString();
    ASSERT_EQ(::symlink(env.home().toStdString().c_str(), link.c_str()), 0);
    const std::string open = env.path(QStringLiteral("open")).toStdString();
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::vector<Case> cases = {
        { "another build", tool, base, wrong, unchecked },
        { "a digest of upper case", tool, base,
            QString::fromStdString(digest("#!/bin/sh\necho other\n")).toUpper().toStdString(), unchecked },
        { "a folder, not a file", env.home().toStdString(), base, wrong, unchecked },
        { "a relative path", "DelvaneFans", base, wrong, badRequest },
        { "a base that others may write", tool, open, digest("#!/bin/sh\necho other\n"), failed },
        { "a base that is a link", tool, link, digest("#!/bin/sh\necho other\n"), failed },
    };
    for (const Case& c : cases) {
        Copy copy;
        EXPECT_EQ(copyAndCheck(c.tool, c.base, c.digest, copy), c.status) << c.name;
    }
}

TEST_F(Helper, NeedsTheUserPkexecNames)
{
    ScopedEnv none("PKEXEC_UID", std::nullopt);
    EXPECT_EQ(runHelper({ tool, "auto" }, digest(script), base), badCaller);
    ScopedEnv user("PKEXEC_UID", QByteArray::number(getuid()));
    EXPECT_EQ(runHelper({ tool }, digest(script), base), badRequest);
    EXPECT_EQ(runHelper({ tool, "auto" }, std::string(64, '0'), base), unchecked);
    EXPECT_EQ(runHelper({ tool, "auto" }, digest(script), base), 4) << "the tool's own status";
}

} // namespace

namespace {

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Across the 56-byte padding edge and more than one block.
    EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digest(QByteArray(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace
