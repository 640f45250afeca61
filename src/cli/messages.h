// Where the programs that include it here find messages.h: in files/.
#pragma once

#include "files/messages.h"
