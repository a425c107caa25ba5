#include "text/md5.h"
