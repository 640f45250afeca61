// Where the programs that include it here find web_bundle.h: in files/.
#pragma once

#include "files/web_bundle.h"
