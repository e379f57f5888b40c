#pragma once

#include "InstanceLock.h"
#include "ProcessLauncher.h"
#include "SpecialFolders.h"
#include "UrlOpener.h"
#include "UserAccount.h"

#include <memory>

namespace vistrel {

// The Linux implementations of the platform interfaces, made in one place at start-up.
std::unique_ptr<InstanceLock> makeInstanceLock();
std::unique_ptr<ProcessLauncher> makeProcessLauncher();
std::unique_ptr<UserAccount> makeUserAccount();
std::unique_ptr<SpecialFolders> makeSpecialFolders();
std::unique_ptr<UrlOpener> makeUrlOpener();

} // namespace vistrel
