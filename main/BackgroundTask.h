#pragma once

// The task runner is shared with the library manager and lives with the platform code.
#include "platform/BackgroundTask.h"
