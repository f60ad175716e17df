// Umbrella header of the host layer.
#pragma once
#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/mbcs.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/signals.h"
