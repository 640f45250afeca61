// Where the programs that include it here find file_reading.h: in files/.
#pragma once

#include "files/file_reading.h"
