// Where the programs that include it here find output_file.h: in files/.
#pragma once

#include "files/output_file.h"
