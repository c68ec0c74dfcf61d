// The calendar follows the changes of its event store, as the refresh hooks install it.
#include "panel/PanelFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "mail/CalendarStore.h"

namespace {

class RefreshHooks : public PanelTest {
protected:
    void SetUp() override { TestRegistry::firstParty(); }
};

TEST_F(RefreshHooks, CalendarChangesAreDebounced)
{
    m().installRefreshHooks();
    pref().setBoolean("calendar", true);
    serviceCalls.listen();
    for (int i = 0; i < 10; ++i) {
        Q_EMIT m().events->changed();
        env.clock().advance(0.09);
    }
    EXPECT_TRUE(serviceCalls.take().filter("refreshCalendar").isEmpty()) << "nothing within the burst";
    serviceCalls.listen();
    env.clock().advance(0.9);
    EXPECT_TRUE(serviceCalls.take().filter("refreshCalendar").isEmpty()) << "not before a second after the last change";
    serviceCalls.listen();
    env.clock().advance(0.1);
    EXPECT_EQ(serviceCalls.take().filter("refreshCalendar"), QStringList { "Model.refreshCalendar local" });

    pref().setBoolean("calendar", false);
    serviceCalls.listen();
    Q_EMIT m().events->changed();
    env.clock().advance(2);
    EXPECT_TRUE(serviceCalls.take().filter("refreshCalendar").isEmpty()) << "the setting is off";
}

} // namespace
