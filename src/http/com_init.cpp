#include "http/com_init.h"
