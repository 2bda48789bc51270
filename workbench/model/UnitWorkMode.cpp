/*
 * Defines the shared work-mode pointer, which starts out null.
 */
#include "UnitWorkMode.h"

TWorkMode* workmode = nullptr;
