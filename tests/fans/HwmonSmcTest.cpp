// The controller on the applesmc driver's files, on a tree shaped like sysfs: the
// tool's reads and writes land in the right attribute files.
#include "fans/HwmonSmc.h"
#include "fans/FanTool.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

class Hwmon : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.write("sys/class/dmi/id/product_name", "MacBookPro18,3\n");
        env.write("sys/class/hwmon/hwmon3/name", "applesmc\n");
        fan(1, 1200, 5779, 1230, 0);
        fan(2, 2400, 6241, 2410, 0);
    }
    void fan(int n, int input, int max, int output, int manual)
    {
        const QString prefix = "sys/class/hwmon/hwmon3/fan" + QString::number(n) + "_";
        env.write(prefix + "input", QByteArray::number(input) + "\n");
        env.write(prefix + "max", QByteArray::number(max) + "\n");
        env.write(prefix + "output", QByteArray::number(output) + "\n");
        env.write(prefix + "manual", QByteArray::number(manual) + "\n");
    }
    QByteArray file(const QString& name)
    {
        QFile f(env.path("sys/class/hwmon/hwmon3/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("missing");
    }
    int run(const std::vector<std::string>& arguments)
    {
        std::unique_ptr<HwmonSmc> smc = HwmonSmc::open(env.path("sys").toStdString());
        std::FILE* out = std::tmpfile();
        const int status = fantool::run(smc.get(), arguments, out);
        std::rewind(out);
        char line[256] = {};
        output = std::fgets(line, sizeof line, out) ? line : "";
        std::fclose(out);
        return status;
    }
    TestEnv env;
    std::string output;
};

TEST_F(Hwmon, StatusFromTheDriversFiles)
{
    EXPECT_EQ(run({ "status" }), 0);
    EXPECT_EQ(output, "1 0 1200 5779 1230 0 2400 6241 2410\n");
    env.write("sys/class/dmi/id/product_name", "ThinkPad\n");
    EXPECT_EQ(run({ "status" }), 0);
    EXPECT_EQ(output, "0 0 1200 5779 1230 0 2400 6241 2410\n");
    QFile::remove(env.path("sys/class/hwmon/hwmon3/fan2_input"));
    EXPECT_EQ(run({ "status" }), 2) << "one fan";
    QFile::remove(env.path("sys/class/hwmon/hwmon3/name"));
    EXPECT_FALSE(HwmonSmc::open(env.path("sys").toStdString()));
    EXPECT_EQ(run({ "status" }), 2) << "no controller";
}

TEST_F(Hwmon, AutoWritesTheManualFileOfAFanInTheBoostState)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "auto needs root";
    fan(1, 5700, 5779, 5779, 1);
    EXPECT_EQ(run({ "auto" }), 0);
    EXPECT_EQ(file("fan1_manual"), "0");
    EXPECT_EQ(file("fan1_output"), "5779") << "the target is left as it was";
    EXPECT_EQ(file("fan2_manual"), "0");

    fan(2, 2400, 6241, 3000, 1);
    EXPECT_EQ(run({ "auto" }), 4) << "another program's setting";
    EXPECT_EQ(file("fan2_manual"), "1");
}

} // namespace
