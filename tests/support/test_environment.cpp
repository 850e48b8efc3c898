/*
 * Builds the services scope from the fakes, which are declared before scope_, then makes the
 * working folders.
 */
#include "support/test_environment.h"

namespace zan_pos::test {

TestEnvironment::TestEnvironment() : scope_(platform::Services{clock, dialogs, reader}) {
    drive.makeWorkingFolders();
}

}  // namespace zan_pos::test
