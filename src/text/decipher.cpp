#include "text/decipher.h"
