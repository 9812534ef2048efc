#pragma once
// The data-set fixture with the menu screens registered as well.

#include "menus/screens.h"
#include "tests/backup/backup_support.h"

namespace menustest {

using backuptest::makeDataSet;
using backuptest::padded;

class DataSetTest : public backuptest::DataSetTest {
protected:
    void SetUp() override {
        backuptest::DataSetTest::SetUp();
        menus::registerMenuScreens(screens, ctx);
    }
};

} // namespace menustest
