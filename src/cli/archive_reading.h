// Where the programs that include it here find archive_reading.h: in files/.
#pragma once

#include "files/archive_reading.h"
